#pragma once
// The warning line of an agent's dashboard while the agent's last scan reported what it could not
// read: the first problem, cut in the middle to fit, with "(and N more)", and every problem in its
// tooltip. It asks for no height while there is none.

#include <QWidget>
#include <string>
#include <vector>

namespace corvane {

class ScanProblemLine final : public QWidget {
public:
    static constexpr int lineHeight = 18;

    explicit ScanProblemLine(QWidget* parent = nullptr);

    // Takes the problems of the agent's last scan; repaints only when they changed.
    void setProblems(const std::vector<std::string>& problems);
    // The line as shown before eliding; empty when there is no problem.
    QString text() const;
    // `lineHeight` with a problem, else 0.
    int wantedHeight() const { return problems_.empty() ? 0 : lineHeight; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::string> problems_;
};

}  // namespace corvane
