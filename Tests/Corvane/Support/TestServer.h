#pragma once
// A loopback HTTP server for tests: answers from a table of paths, else from a queue of replies in
// order. Served from the test's own event loop on 127.0.0.1.

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>
#include <string>
#include <vector>

namespace corvane::testing {

class TestServer {
public:
    struct Reply {
        int status = 200;
        std::string body = "{}";
        std::vector<std::string> headers;
        bool stall = false;
        // A Content-Length to announce instead of the body's own (the body is sent all the same).
        long long announce = -1;
    };

    TestServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { onRead(s); });
            }
        });
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }

    // Replies by request path ("/appcast.json"); a path not in the table takes the next queued reply.
    std::map<std::string, Reply> routes;
    std::vector<Reply> replies;
    std::vector<std::string> requests;

    // The request line's path of each request, in order.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& r : requests) {
            const size_t a = r.find(' '), b = r.find(' ', a + 1);
            out.push_back(r.substr(a + 1, b - a - 1));
        }
        return out;
    }

private:
    void onRead(QTcpSocket* s) {
        buffers_[s] += s->readAll().toStdString();
        std::string& b = buffers_[s];
        const size_t end = b.find("\r\n\r\n");
        if (end == std::string::npos) return;
        size_t length = 0;
        const size_t at = b.find("Content-Length: ");
        if (at != std::string::npos && at < end) length = std::stoul(b.substr(at + 16));
        if (b.size() < end + 4 + length) return;
        requests.push_back(b.substr(0, end + 4 + length));
        b.clear();
        const std::string path = paths().back();
        Reply r;
        if (auto it = routes.find(path); it != routes.end()) r = it->second;
        else if (!replies.empty()) {
            r = replies.front();
            replies.erase(replies.begin());
        }
        if (r.stall) return;
        std::string out = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nContent-Length: " +
                          std::to_string(r.announce >= 0 ? r.announce : (long long)r.body.size()) + "\r\n";
        for (const auto& h : r.headers) out += h + "\r\n";
        out += "\r\n" + r.body;
        s->write(out.data(), qint64(out.size()));
    }

    QTcpServer server_;
    std::map<QTcpSocket*, std::string> buffers_;
};

}  // namespace corvane::testing
