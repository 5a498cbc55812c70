/*
 * Mounts one widget tree at a time in a hidden, themed host and times the stretch from insertion
 * to finished paint. The constructor prepares the host and its borderless layout once. Each call
 * of `measure` then sends its samples through that same layout and appends one line to the report.
 */
#include "Corvane/Dev/Bench/ViewTiming.h"

#include <QVBoxLayout>
#include <QWidget>
#include <vector>

#include "Corvane/Dev/Bench/DebugBench.h"
#include "CorvaneTheme/AgentTheme.h"

namespace corvane {

ViewTiming::ViewTiming(const AgentTheme& theme, std::function<double()> clock, Options options)
    : clock_(std::move(clock)), options_(options), host_(std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint)) {
    host_->setAttribute(Qt::WA_DontShowOnScreen);
    host_->setObjectName("benchHost");
    host_->setFixedSize(options_.host);
    host_->move(-5000, -5000);
    setThemeOverride(host_.get(), &theme);
    auto* box = new QVBoxLayout(host_.get());
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    host_->show();
}

ViewTiming::~ViewTiming() { host_->hide(); }

void ViewTiming::measure(const QString& label, const Builder& build) {
    std::vector<double> samples;
    auto* box = static_cast<QVBoxLayout*>(host_->layout());
    for (int i = 0; i < options_.samples; ++i) {
        QWidget* tree = build(host_.get());
        tree->setFixedWidth(options_.contentWidth);
        const double t0 = clock_();
        box->addWidget(tree, 0, Qt::AlignHCenter | Qt::AlignVCenter);
        tree->show();
        box->activate();
        // Paints before returning; `update` would only queue the paint, which would then fall
        // after t1.
        host_->repaint();
        const double t1 = clock_();
        samples.push_back((t1 - t0) * 1000);
        if (i == 0 && options_.mounted) options_.mounted(label, *tree);
        // Deleting the tree also takes it out of the layout, so the next sample finds the host
        // empty.
        delete tree;
        DebugBench::pause(options_.pauseMs);
    }
    lines_ << DebugBench::resultLine(label, std::move(samples));
}

}  // namespace corvane
