// The only translation unit of the agent that includes Boost.Beast.
#include "localapi/server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <list>
#include <mutex>
#include <thread>

#include "core/agent.h"
#include "localapi/local_access.h"
#include "localapi/router.h"
#include "platform/socket_options.h"

namespace zen {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kHeaderReadLimit = std::chrono::seconds(5);

// Runs one asynchronous step on the connection's own context and waits for it,
// which gives blocking code a time-out that plain synchronous reads lack.
// A stopping server calls io.stop(), which makes a running step return at once
// (and one about to run return without waiting).
template <typename Start>
beast::error_code runStep(asio::io_context& io, const std::atomic<bool>& stopping, Start&& start) {
    beast::error_code result = asio::error::operation_aborted;
    start([&result](beast::error_code ec, std::size_t) { result = ec; });
    if (stopping) return result;
    io.run();
    io.restart();
    return result;
}

LocalRequest toLocalRequest(const http::request<http::string_body>& req) {
    LocalRequest out;
    out.method = std::string(req.method_string());
    out.target = std::string(req.target());
    const auto q = out.target.find('?');
    const std::string rawPath = out.target.substr(0, q);
    out.query = q == std::string::npos ? "" : out.target.substr(q + 1);
    out.path = decodeUrlPath(rawPath).value_or(rawPath);
    for (const auto& field : req) out.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    out.body = req.body();
    return out;
}

}  // namespace

struct LocalServer::Impl {
    Agent& agent;
    RouteTable routes;
    asio::io_context acceptIo;
    tcp::acceptor acceptor{acceptIo};
    int port = 0;
    std::thread acceptThread;
    std::atomic<bool> stopping{false};

    // Connection threads are detached; the list and the count let a stopping
    // server end them and wait for the last one.
    std::mutex m;
    std::condition_variable idle;
    std::list<std::shared_ptr<asio::io_context>> connectionIos;
    int activeConnections = 0;

    Impl(Agent& a, RouteTable r) : agent(a), routes(std::move(r)) {}

    void serveConnection(std::shared_ptr<asio::io_context> io, tcp::socket socket) {
        beast::tcp_stream stream(std::move(socket));
        beast::flat_buffer buffer;
        while (!stopping) {
            http::request_parser<http::string_body> parser;
            parser.body_limit(std::numeric_limits<std::uint64_t>::max());
            // A client that sends half a header is dropped after the limit;
            // the body then reads without one (a map upload may be slow).
            stream.expires_after(kHeaderReadLimit);
            if (runStep(*io, stopping, [&](auto handler) { http::async_read_header(stream, buffer, parser, handler); })) break;
            stream.expires_never();
            if (!parser.is_done() &&
                runStep(*io, stopping, [&](auto handler) { http::async_read(stream, buffer, parser, handler); })) {
                break;
            }
            if (stopping) break;

            const auto& req = parser.get();
            LocalReply reply;
            localAccess(agent, routes, port, toLocalRequest(req), reply);

            http::response<http::string_body> res{static_cast<http::status>(reply.status), req.version()};
            for (const auto& [name, value] : reply.headers) res.insert(name, value);
            res.body() = std::move(reply.body);
            res.keep_alive(req.keep_alive());
            res.prepare_payload();
            if (runStep(*io, stopping, [&](auto handler) { http::async_write(stream, res, handler); })) break;
            if (!res.keep_alive()) break;
        }
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream.socket().close(ignored);
    }

    void acceptLoop() {
        while (!stopping) {
            auto io = std::make_shared<asio::io_context>();
            beast::error_code ec;
            tcp::socket socket = acceptor.accept(*io, ec);
            if (stopping) break;
            if (ec) {
                if (ec == asio::error::connection_aborted || ec == asio::error::interrupted ||
                    ec == asio::error::no_buffer_space || ec == asio::error::no_descriptors) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
                return;  // the listener failed: serving ends silently
            }
            std::list<std::shared_ptr<asio::io_context>>::iterator ioIt;
            {
                std::lock_guard<std::mutex> lock(m);
                ioIt = connectionIos.insert(connectionIos.end(), io);
                ++activeConnections;
            }
            std::thread([this, io, ioIt, s = std::move(socket)]() mutable {
                serveConnection(io, std::move(s));
                std::lock_guard<std::mutex> lock(m);
                connectionIos.erase(ioIt);
                --activeConnections;
                idle.notify_all();
            }).detach();
        }
    }
};

LocalServer::LocalServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<LocalServer> LocalServer::start(Agent& agent, RouteTable routes, int port, std::string& error) {
    auto impl = std::make_unique<Impl>(agent, std::move(routes));
    beast::error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
    auto& acceptor = impl->acceptor;
    // Opened by hand: the acceptor's all-in-one constructor would turn on
    // SO_REUSEADDR, which on Windows lets another socket bind the same port.
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
        const std::string optionError = prepareListeningSocket(static_cast<std::uintptr_t>(acceptor.native_handle()));
        if (!optionError.empty()) {
            error = optionError;
            return nullptr;
        }
        acceptor.bind(endpoint, ec);
    }
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        const bool systemCode = ec.category() == boost::system::system_category();
        error = "listen tcp 127.0.0.1:" + std::to_string(port) + ": " + (systemCode ? socketErrorText(ec.value()) : ec.message());
        return nullptr;
    }
    impl->port = acceptor.local_endpoint().port();
    Impl* raw = impl.get();
    impl->acceptThread = std::thread([raw] { raw->acceptLoop(); });
    return std::unique_ptr<LocalServer>(new LocalServer(std::move(impl)));
}

LocalServer::~LocalServer() {
    impl_->stopping = true;
    {
        // Wake the blocking accept with a connection of our own.
        asio::io_context io;
        tcp::socket poke(io);
        beast::error_code ec;
        poke.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(impl_->port)), ec);
    }
    impl_->acceptThread.join();
    std::unique_lock<std::mutex> lock(impl_->m);
    for (auto& io : impl_->connectionIos) io->stop();
    impl_->idle.wait(lock, [this] { return impl_->activeConnections == 0; });
}

int LocalServer::port() const { return impl_->port; }

std::string startHTTPServer(Agent& agent) {
    std::string error;
    auto server = LocalServer::start(agent, defaultRoutes(), agent.port, error);
    if (!server) return error.empty() ? "bind failed" : error;
    agent.localServer = std::move(server);
    return "";
}

}  // namespace zen
