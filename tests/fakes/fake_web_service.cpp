/*
 * Serves a loopback HTTP fake. The constructor binds and listens, then an accept thread gives each
 * connection its own thread running Impl::serve. serve parses each request with Beast, records it
 * under the mutex and looks up the script by its path without the query. It then writes the reply
 * by hand, so delays, chunking and early cuts can be shaped. The mutex guards the scripts, the
 * records, the sockets and the threads, and the condition variable is notified after each record
 * so waitFor wakes. The destructor sets stopping, wakes accept with a connection of its own, shuts
 * the sockets down and joins every thread.
 */
#include "fakes/fake_web_service.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <list>

namespace zen::fakes {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Names match without regard to case, and the first match wins: asking for "content-type" finds a
// stored "Content-Type". A missing header gives nullopt.
std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
        // The size check comes first, so std::equal never reads past the end of name.
        if (k.size() == name.size() &&
            std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
            return v;
        }
    }
    return std::nullopt;
}

struct FakeWebService::Impl {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::thread acceptThread;
    std::atomic<bool> stopping{false};

    mutable std::mutex m;
    mutable std::condition_variable cv;
    std::map<std::string, Script> scripts;
    std::vector<RecordedRequest> recorded;
    std::list<std::shared_ptr<tcp::socket>> sockets;
    std::vector<std::thread> connections;

    void serve(std::shared_ptr<tcp::socket> socket) {
        beast::flat_buffer buffer;
        for (;;) {
            http::request_parser<http::string_body> parser;
            // Raises Beast's default body limit so that large uploads are read rather than
            // refused.
            parser.body_limit(1024ull * 1024 * 1024);
            beast::error_code ec;
            http::read(*socket, buffer, parser, ec);
            // Any read error ends the connection, including the peer closing and the destructor's
            // shutdown.
            if (ec) break;
            auto& req = parser.get();
            RecordedRequest rec;
            rec.method = std::string(req.method_string());
            rec.target = std::string(req.target());
            // For "/a?b=1" the path is "/a"; with no '?', find gives npos and substr keeps the
            // whole target.
            rec.path = rec.target.substr(0, rec.target.find('?'));
            for (const auto& f : req) rec.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
            rec.body = req.body();

            // The script is copied under the lock and called outside it, so a slow script or delay
            // does not hold up on(), requests() or waitFor.
            Script script;
            {
                std::lock_guard<std::mutex> lock(m);
                recorded.push_back(rec);
                if (auto it = scripts.find(rec.path); it != scripts.end()) script = it->second;
            }
            cv.notify_all();

            ScriptedReply reply;
            if (script) {
                reply = script(rec);
            } else {
                reply.status = 404;
                reply.body = "not scripted";
            }
            if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
            // A destructor that started during the delay drops the reply unsent.
            if (stopping) break;

            std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
            bool hasLength = false;
            for (const auto& [k, v] : reply.headers) {
                head += k + ": " + v + "\r\n";
                if (k == "Content-Length") hasLength = true;
            }
            // Only an exact "Content-Length" among the scripted headers stops this. With cutAfter
            // the full length is announced while fewer bytes follow.
            if (!hasLength) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
            head += "\r\n";
            asio::write(*socket, asio::buffer(head), ec);
            if (ec) break;

            // Body of 10 bytes with cutAfter 4: limit 4, and chunkSize 0 gives one 4-byte write,
            // while chunkSize 1 gives four writes with chunkDelay before each but the first.
            const std::size_t limit = reply.cutAfter ? std::min(*reply.cutAfter, reply.body.size()) : reply.body.size();
            const std::size_t chunk = reply.chunkSize ? reply.chunkSize : std::max<std::size_t>(limit, 1);
            for (std::size_t off = 0; off < limit && !ec && !stopping; off += chunk) {
                if (off > 0 && reply.chunkDelay.count() > 0) std::this_thread::sleep_for(reply.chunkDelay);
                asio::write(*socket, asio::buffer(reply.body.data() + off, std::min(chunk, limit - off)), ec);
            }
            // Cut replies and requests without keep-alive end the connection; otherwise the next
            // request is read from the same buffer.
            if (ec || reply.cutAfter || !req.keep_alive()) break;
        }
        beast::error_code ignored;
        socket->shutdown(tcp::socket::shutdown_both, ignored);
        socket->close(ignored);
    }
};

// Port 0 lets the system choose, and port_ is read back from the bound endpoint. A bind failure
// throws out of the constructor.
FakeWebService::FakeWebService(std::uint16_t port) : impl_(std::make_unique<Impl>()) {
    auto& a = impl_->acceptor;
    const tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
    a.open(ep.protocol());
    a.set_option(asio::socket_base::reuse_address(true));
    a.bind(ep);
    a.listen();
    port_ = a.local_endpoint().port();
    impl_->acceptThread = std::thread([this] {
        for (;;) {
            auto socket = std::make_shared<tcp::socket>(impl_->io);
            beast::error_code ec;
            impl_->acceptor.accept(*socket, ec);
            // Checked before ec, so the destructor's wake-up connection ends the loop instead of
            // being served.
            if (impl_->stopping) break;
            if (ec) continue;
            std::lock_guard<std::mutex> lock(impl_->m);
            impl_->sockets.push_back(socket);
            // The thread is added under the lock, so the destructor's swap sees every started
            // connection.
            impl_->connections.emplace_back([this, socket] { impl_->serve(socket); });
        }
    });
}

FakeWebService::~FakeWebService() {
    impl_->stopping = true;
    {
        // Wake the blocking accept with a connection of our own.
        beast::error_code ec;
        tcp::socket poke(impl_->io);
        poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ec);
    }
    impl_->acceptThread.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(impl_->m);
        for (auto& s : impl_->sockets) {
            beast::error_code ec;
            // Shutdown makes blocked reads in serve fail, so each thread can finish; a reply delay
            // already sleeping runs to its end first.
            s->shutdown(tcp::socket::shutdown_both, ec);
        }
        // Joined outside the lock, because serve takes the same lock to record requests.
        threads.swap(impl_->connections);
    }
    for (auto& t : threads) t.join();
}

void FakeWebService::on(const std::string& path, Script script) {
    std::lock_guard<std::mutex> lock(impl_->m);
    // A later script for the same path replaces the earlier one.
    impl_->scripts[path] = std::move(script);
}

void FakeWebService::on(const std::string& path, ScriptedReply reply) {
    // Every request to the path gets a copy of the same fixed reply.
    on(path, [reply](const RecordedRequest&) { return reply; });
}

std::vector<RecordedRequest> FakeWebService::requests() const {
    std::lock_guard<std::mutex> lock(impl_->m);
    return impl_->recorded;
}

std::vector<RecordedRequest> FakeWebService::requestsTo(const std::string& path) const {
    std::vector<RecordedRequest> out;
    for (auto& r : requests()) {
        if (r.path == path) out.push_back(r);
    }
    return out;
}

// The predicate is tested before waiting, so requests already recorded return true at once; false
// means the limit passed with fewer than count matching paths.
bool FakeWebService::waitFor(const std::string& path, std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(impl_->m);
    return impl_->cv.wait_for(lock, limit, [&] {
        return static_cast<std::size_t>(std::count_if(impl_->recorded.begin(), impl_->recorded.end(),
                                                       [&](const RecordedRequest& r) { return r.path == path; })) >= count;
    });
}

}  // namespace zen::fakes
