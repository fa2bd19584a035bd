/*
 * Serves HTTPS with one epoll thread and a pool of workers. The thread in run() accepts clients,
 * does the TLS handshakes and collects each request in full; a worker then lets the router answer
 * it. A connection goes from handshake to reading to answering and back to reading, or to closing
 * when it is refused. While it is answering it belongs to the worker and is out of the epoll set;
 * it comes back through the returned queue and an eventfd wake-up. bind() must succeed before
 * run(), and stop() may come before or during it.
 */
#include "Listener.h"

#include "HttpText.h"
#include "RequestHead.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <deque>
#include <utility>
#include <mutex>
#include <unordered_map>
#include <vector>

using Steady = std::chrono::steady_clock;

namespace {

// SSL_free does not close a socket that was attached with SSL_set_fd; the connection's Descriptor
// does that.
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
struct SslContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

// A file descriptor closed with its owner.
class Descriptor {
public:
    // A negative number means that nothing is held, so a failed system call can be wrapped
    // directly and tested with get().
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    // The source is left with -1. Otherwise both objects would close the same number, which by
    // then may belong to another connection.
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        // Without this test, moving an object onto itself would close the descriptor it should
        // keep.
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    [[nodiscard]] int get() const { return m_fd; }
    void reset() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd { -1 };
};

// Gives the address as digits, without a name lookup. On failure the text is empty and the port is
// left alone; port may be null. The text is also the key by which connections are counted per
// address.
std::string numeric_host(const sockaddr* address, socklen_t size, int* port) {
    char host[NI_MAXHOST] = {}, service[NI_MAXSERV] = {};
    if (getnameinfo(address, size, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) return {};
    if (port) *port = std::atoi(service);
    return host;
}

// A complete answer for connections refused before a router sees them. For 408 the body is
// "Request Timeout", so the Content-Length is 15.
std::string canned_answer(int status) {
    const std::string text = status_text(status);
    return "HTTP/1.1 " + std::to_string(status) + " " + text + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           std::to_string(text.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + text;
}

// The time left as a poll timeout, from 0 to 60000. A deadline that has passed must give 0,
// because poll takes a negative timeout as waiting without end.
int milliseconds_until(Steady::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// One client connection. The event thread owns it, except while a worker answers its request.
struct ClientConnection {
    // closing: refused, the answer sent; what the client still sends is read and dropped
    // for a moment, so that its own close does not reset the connection before it read the answer.
    enum class Phase { handshake, reading, answering, closing };

    // Declared before ssl and therefore destroyed after it, so the descriptor is still open while
    // the TLS state is freed.
    Descriptor fd;
    std::unique_ptr<SSL, SslFree> ssl;
    // The key in by_address; it must not change before close() has used it.
    std::string address;
    int remote_port { 0 };
    Phase phase { Phase::handshake };
    bool idle { false };       // between requests, before the next one's first byte
    std::string buffer;        // read and not answered yet
    // How many bytes at the front of buffer belong to the request being answered. Bytes after them
    // are the start of the next one.
    std::size_t request_size { 0 };
    // What it limits depends on the phase: handshake and first request together, a later request,
    // the idle time, or the wait after a refusal. It is not applied while a worker answers.
    Steady::time_point deadline;
    unsigned watched { 0 };    // the epoll events asked for, 0 when not in the set
    int answered { 0 };
};

// The request a worker answers: its bytes come from the connection's buffer only (the event
// thread read all of them), the answer goes out on the TLS connection with a write deadline.
class BufferedRequestStream final : public httplib::Stream {
public:
    // The write time starts when the worker takes up the request, so time spent in the pool's
    // queue does not count.
    BufferedRequestStream(ClientConnection& connection, std::chrono::milliseconds write_time)
        : m_connection(connection), m_write_deadline(Steady::now() + write_time) {}

    bool is_readable() const override { return m_offset < m_connection.request_size; }
    // write() does its own waiting, up to the deadline.
    bool is_writable() const override { return true; }
    // Ends at request_size and not at the end of the buffer, so the reader cannot run into a
    // pipelined request. With 900 bytes buffered and a request of 600, a read of 4096 at offset
    // 500 gives 100 bytes and the next one 0.
    ssize_t read(char* ptr, size_t size) override {
        const std::size_t left = m_connection.request_size - m_offset;
        const std::size_t n = std::min(size, left);
        std::memcpy(ptr, m_connection.buffer.data() + m_offset, n);
        m_offset += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (size == 0) return 0;
        // SSL_write takes an int. The caller learns from the returned count how much was written
        // and can send the rest.
        const int length = static_cast<int>(std::min<size_t>(size, 1 << 30));
        for (;;) {
            // SSL_get_error also looks at the thread's error queue, where an entry left by another
            // connection would look like a failure of this one.
            ERR_clear_error();
            const int written = SSL_write(m_connection.ssl.get(), ptr, length);
            if (written > 0) return written;
            const int error = SSL_get_error(m_connection.ssl.get(), written);
            // The socket does not block, so these two results mean waiting and then repeating the
            // call with the same pointer and length, as OpenSSL requires. Other errors end the
            // answer.
            if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) return -1;
            // TLS may have to read before it can write, so the wait follows what OpenSSL asked for
            // and not the direction of the call.
            pollfd wait { m_connection.fd.get(), static_cast<short>(error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0 };
            if (poll(&wait, 1, milliseconds_until(m_write_deadline)) <= 0) return -1;
        }
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = m_connection.address;
        port = m_connection.remote_port;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address {};
        socklen_t size = sizeof address;
        if (getsockname(m_connection.fd.get(), reinterpret_cast<sockaddr*>(&address), &size) == 0)
            ip = numeric_host(reinterpret_cast<sockaddr*>(&address), size, &port);
    }
    socket_t socket() const override { return m_connection.fd.get(); }

private:
    ClientConnection& m_connection;
    Steady::time_point m_write_deadline;  // for the whole answer, so that a client reading slowly cannot hold the worker
    std::size_t m_offset { 0 };
};

} // namespace

// The state of the event loop. The thread in run() uses the connections and both maps without a
// lock. A worker keeps to the connection it was given, the objects referred to below, the returned
// queue under its mutex, and wake_up().
struct Listener::Loop {
    Loop(const ConnectionLimits& limits, RequestRouter& router, const std::atomic<bool>& stopping)
        : limits(limits), router(router), stopping(stopping) {}

    bool run();
    void accept_all();
    void admit(Descriptor fd, const sockaddr_storage& address, socklen_t size);
    void advance(ClientConnection& connection);
    bool handshake(ClientConnection& connection);
    bool read_available(ClientConnection& connection);
    void examine(ClientConnection& connection);
    void hand_to_worker(ClientConnection& connection);
    void take_back();
    void sweep();
    void watch(ClientConnection& connection, unsigned events);
    void refuse(ClientConnection& connection, int status);
    void close(ClientConnection& connection);
    bool has_room(const std::string& address);
    void wake_up();

    // The three references point to members or arguments of the Listener, which must outlive the
    // loop.
    const ConnectionLimits& limits;
    RequestRouter& router;
    const std::atomic<bool>& stopping;

    std::unique_ptr<SSL_CTX, SslContextFree> context;
    Descriptor listening;
    Descriptor events;  // epoll
    Descriptor wake;    // eventfd: stop(), or a worker handing a connection back
    // Owns the connections, keyed by descriptor, so a connection's descriptor must stay the same
    // while it is in here. The objects do not move when the map grows, which keeps the plain
    // pointers elsewhere valid.
    std::unordered_map<int, std::unique_ptr<ClientConnection>> connections;
    // Borrowed pointers for counting per address; close() takes them out before the connection is
    // freed.
    std::unordered_map<std::string, std::vector<ClientConnection*>> by_address;
    std::unique_ptr<httplib::ThreadPool> workers;

    std::mutex returned_mutex;
    std::deque<std::pair<ClientConnection*, bool>> returned;  // answered connections, and whether to keep them
    Steady::time_point last_sweep;
    // False while the listening socket is out of the epoll set because descriptors ran out;
    // sweep() puts it back.
    bool accepting { true };
};

std::expected<std::unique_ptr<Listener>, Failure> Listener::bind(const TlsFiles& tls, const std::string& host, int port,
                                                                 ConnectionLimits limits, RequestRouter& router) {
    // A client that goes away while its answer is written must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::unique_ptr<Listener> listener(new Listener(limits, router));
    Loop& loop = *listener->m_loop;
    loop.context.reset(SSL_CTX_new(TLS_server_method()));
    SSL_CTX* context = loop.context.get();
    // Besides loading both files this checks that the key belongs to the certificate, so a
    // mismatched pair fails at the start and not at the first handshake.
    if (!context || SSL_CTX_use_certificate_chain_file(context, tls.certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, tls.private_key.c_str(), SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(context) != 1)
        return std::unexpected(Failure{"cannot load the TLS certificate " + tls.certificate.string()});
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);

    const std::string where = host + ":" + std::to_string(port);
    addrinfo hints {};
    // A host can resolve to several IPv4 and IPv6 addresses. The loop below keeps the first one
    // that can be bound and listened on, and no more than one.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return std::unexpected(Failure{port == 0 ? "cannot listen on " + host : "cannot listen on " + where});
    for (addrinfo* candidate = found; candidate && loop.listening.get() < 0; candidate = candidate->ai_next) {
        Descriptor fd(::socket(candidate->ai_family, candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, candidate->ai_protocol));
        if (fd.get() < 0) continue;
        const int yes = 1;
        // Lets a restarted server bind the port while old connections on it are still in
        // TIME_WAIT.
        setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd.get(), candidate->ai_addr, candidate->ai_addrlen) == 0 && ::listen(fd.get(), 1024) == 0) loop.listening = std::move(fd);
    }
    freeaddrinfo(found);
    if (loop.listening.get() < 0) return std::unexpected(Failure{port == 0 ? "cannot listen on " + host : "cannot listen on " + where});
    // With port 0 the system picks a free port, so the real number is read back from the socket.
    sockaddr_storage bound {};
    socklen_t size = sizeof bound;
    getsockname(loop.listening.get(), reinterpret_cast<sockaddr*>(&bound), &size);
    (void)numeric_host(reinterpret_cast<sockaddr*>(&bound), size, &listener->m_port);

    loop.events = Descriptor(epoll_create1(EPOLL_CLOEXEC));
    loop.wake = Descriptor(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (loop.events.get() < 0 || loop.wake.get() < 0) return std::unexpected(Failure{"cannot set up the connection loop"});
    // Both are level-triggered: a socket with clients waiting, or an eventfd not yet read, is
    // reported again in the next round.
    for (int fd : {loop.listening.get(), loop.wake.get()}) {
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(loop.events.get(), EPOLL_CTL_ADD, fd, &event);
    }
    return listener;
}

// The loop keeps references, so it is given the member m_limits; a reference to the parameter
// would dangle once the constructor returns.
Listener::Listener(ConnectionLimits limits, RequestRouter& router)
    : m_limits(limits), m_router(router), m_loop(std::make_unique<Loop>(m_limits, m_router, m_stopping)) {}

// run() must have returned by now, since the loop's state is freed here.
Listener::~Listener() {
    stop();
    // Connections left here were never handed to a worker, or came back already.
    m_loop->connections.clear();
}

void Listener::stop() {
    // Set before the wake-up, so that the loop finds the flag when it looks. In the other order it
    // could wake, see nothing and wait again.
    m_stopping = true;
    m_loop->wake_up();
}

bool Listener::run() { return m_loop->run(); }

void Listener::Loop::wake_up() {
    const std::uint64_t one = 1;
    // Several writes before the loop reads add up to one wake-up. The result can be ignored: a
    // write fails for a full counter, and then the eventfd is readable anyway. The descriptor is
    // still missing when bind() failed early and the Listener is destroyed.
    if (wake.get() >= 0) (void)!::write(wake.get(), &one, sizeof one);
}

bool Listener::Loop::run() {
    // A stop that came before the loop began is kept, not lost.
    if (stopping) return true;
    // There are at least two workers, whatever the limit says.
    workers = std::make_unique<httplib::ThreadPool>(static_cast<std::size_t>(std::max(limits.workers, 2)));
    bool healthy = true;
    last_sweep = Steady::now();
    std::vector<epoll_event> ready(256);
    while (!stopping) {
        // The timeout of 100 ms lets the sweep run even when no client sends anything.
        const int count = epoll_wait(events.get(), ready.data(), static_cast<int>(ready.size()), 100);
        if (count < 0 && errno != EINTR) {
            healthy = false;
            break;
        }
        for (int i = 0; i < count; ++i) {
            // Events carry the descriptor and not a pointer, because a connection may be closed by
            // an earlier event of the same batch; it is then not found. If a new client already
            // got the same number, it is merely advanced once too early, which does no more than
            // find nothing to read.
            const int fd = ready[static_cast<std::size_t>(i)].data.fd;
            if (fd == listening.get()) {
                accept_all();
            } else if (fd == wake.get()) {
                // Reading sets the counter back to zero; left unread, it would end every following
                // epoll_wait at once.
                std::uint64_t value = 0;
                (void)!::read(wake.get(), &value, sizeof value);
            } else if (auto found = connections.find(fd); found != connections.end() && found->second->phase != ClientConnection::Phase::answering) {
                advance(*found->second);
            }
        }
        take_back();
        if (Steady::now() - last_sweep >= std::chrono::milliseconds(100)) sweep();
    }
    // Closed first, so that no further clients come in while the rest is wound down.
    listening.reset();
    // Collected before closing, because close() erases from the map this loop walks over.
    std::vector<ClientConnection*> waiting;
    for (auto& [fd, connection] : connections)
        if (connection->phase != ClientConnection::Phase::answering) waiting.push_back(connection.get());
    for (ClientConnection* connection : waiting) close(*connection);
    // Answers in progress are finished; their connections come back and are closed.
    workers->shutdown();
    // shutdown() has finished the queued answers and joined the threads, so the connections they
    // held are in the queue by now.
    take_back();
    return healthy;
}

void Listener::Loop::accept_all() {
    // Takes all waiting clients in one go, until accept4 reports that none is left.
    while (accepting) {
        sockaddr_storage address {};
        socklen_t size = sizeof address;
        Descriptor fd(accept4(listening.get(), reinterpret_cast<sockaddr*>(&address), &size, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (fd.get() < 0) {
            // Out of descriptors: stop watching the socket until a sweep has closed something.
            if (errno == EMFILE || errno == ENFILE) {
                accepting = false;
                // The waiting client keeps the socket readable, so leaving it in the set would
                // make the loop spin without being able to accept.
                epoll_ctl(events.get(), EPOLL_CTL_DEL, listening.get(), nullptr);
            }
            return;
        }
        admit(std::move(fd), address, size);
    }
}

// Takes ownership of the descriptor: each early return closes it. On success the connection is
// entered in both maps and watched for the first bytes of the handshake.
void Listener::Loop::admit(Descriptor fd, const sockaddr_storage& address, socklen_t size) {
    int remote_port = 0;
    std::string host = numeric_host(reinterpret_cast<const sockaddr*>(&address), size, &remote_port);
    if (!has_room(host)) return;  // refused at once: the descriptor closes here
    auto connection = std::make_unique<ClientConnection>();
    connection->ssl.reset(SSL_new(context.get()));
    if (!connection->ssl || SSL_set_fd(connection->ssl.get(), fd.get()) != 1) return;
    SSL_set_accept_state(connection->ssl.get());
    const int yes = 1;
    setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // Must come before host is moved into the connection below.
    by_address[host].push_back(connection.get());
    connection->fd = std::move(fd);
    connection->address = std::move(host);
    connection->remote_port = remote_port;
    // Covers the handshake and the first request together, since the end of the handshake does not
    // renew it.
    connection->deadline = Steady::now() + limits.request_deadline;
    // Taken before the pointer is moved into the map; the object itself stays where it is.
    ClientConnection& added = *connection;
    connections.emplace(added.fd.get(), std::move(connection));
    watch(added, EPOLLIN);
}

// Moves a connection as far as the bytes at hand allow, from handshake to reading to examining in
// one call. When a step returns false the connection may have been freed, so it must not be
// touched again.
void Listener::Loop::advance(ClientConnection& connection) {
    if (connection.phase == ClientConnection::Phase::closing) {
        char dropped[16 * 1024];
        ssize_t n = 0;
        // Reads the raw socket past the TLS layer, since the bytes are thrown away.
        while ((n = ::recv(connection.fd.get(), dropped, sizeof dropped, 0)) > 0) {
        }
        // 0 means that the client has closed. With nothing more to read for now, the connection
        // stays until the client closes or its deadline passes.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) close(connection);
        return;
    }
    if (connection.phase == ClientConnection::Phase::handshake && !handshake(connection)) return;
    if (!read_available(connection)) return;
    examine(connection);
}

// Returns true once the handshake is complete. On false it either waits for the direction OpenSSL
// asked for or is closed already.
bool Listener::Loop::handshake(ClientConnection& connection) {
    ERR_clear_error();
    const int result = SSL_do_handshake(connection.ssl.get());
    if (result == 1) {
        connection.phase = ClientConnection::Phase::reading;
        return true;
    }
    const int error = SSL_get_error(connection.ssl.get(), result);
    if (error == SSL_ERROR_WANT_READ) watch(connection, EPOLLIN);
    else if (error == SSL_ERROR_WANT_WRITE) watch(connection, EPOLLOUT);
    else close(connection);
    return false;
}

// Reads what the connection has; false when it was closed.
bool Listener::Loop::read_available(ClientConnection& connection) {
    // One byte more than a head and a body at their limits. It keeps a client that sends without
    // pause from growing the buffer further; the last chunk can go past it by less than 16 KiB.
    const std::size_t enough = limits.max_head + limits.max_body + 1;
    char chunk[16 * 1024];
    while (connection.buffer.size() < enough) {
        ERR_clear_error();
        const int n = SSL_read(connection.ssl.get(), chunk, sizeof chunk);
        if (n > 0) {
            // The first byte after an idle time ends the keep-alive wait and starts the time for
            // the request. Later bytes do not extend it, so a client that sends very slowly still
            // runs into the deadline.
            if (connection.idle) {
                connection.idle = false;
                connection.deadline = Steady::now() + limits.request_deadline;
            }
            connection.buffer.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        const int error = SSL_get_error(connection.ssl.get(), n);
        // Reading goes on until OpenSSL wants more from the socket, because bytes it has already
        // decrypted would not show up in epoll.
        if (error == SSL_ERROR_WANT_READ) {
            watch(connection, EPOLLIN);
            return true;
        }
        if (error == SSL_ERROR_WANT_WRITE) {
            watch(connection, EPOLLOUT);
            return true;
        }
        // Ends up here on errors and also when the client closes, even if part of a request has
        // been read.
        close(connection);
        return false;
    }
    return true;
}

// Hands the connection to a worker once a whole request is in; refuses a head that is malformed
// or too long, and tells a client waiting for it to send its body.
void Listener::Loop::examine(ClientConnection& connection) {
    const std::size_t end = connection.buffer.find("\r\n\r\n");
    if (end == std::string::npos) {
        // An unfinished head may still grow up to the limit. This also stops a client that never
        // sends the blank line.
        if (connection.buffer.size() > limits.max_head) refuse(connection, 431);
        return;
    }
    const std::size_t head_size = end + 4;
    if (head_size > limits.max_head) {
        refuse(connection, 431);
        return;
    }
    // Sees the head alone, without the body; on failure the error is the status to answer with.
    auto head = check_request_head(std::string_view(connection.buffer).substr(0, head_size), limits.max_body);
    if (!head) {
        refuse(connection, head.error());
        return;
    }
    if (connection.buffer.size() < head_size + head->body_length) {
        if (head->expect_continue) {
            // Answer the expectation here, and drop it so that the worker does not answer it again.
            static constexpr std::string_view go_on = "HTTP/1.1 100 Continue\r\n\r\n";
            ERR_clear_error();
            if (SSL_write(connection.ssl.get(), go_on.data(), static_cast<int>(go_on.size())) <= 0) {
                close(connection);
                return;
            }
            // The pair is the position and length of the header in the buffer. With it gone, the
            // next call finds a head without the expectation, so the 100 answer goes out once.
            connection.buffer.erase(head->expect_continue->first, head->expect_continue->second);
        }
        return;
    }
    // A head of 300 bytes with a body of 50 makes 350. If 380 bytes are in the buffer, the other
    // 30 stay for the next request.
    connection.request_size = head_size + head->body_length;
    hand_to_worker(connection);
}

// Gives the connection to a worker. It leaves the epoll set and changes phase before the job is
// queued, because an SSL object must not be used by two threads at once and the worker may start
// immediately.
void Listener::Loop::hand_to_worker(ClientConnection& connection) {
    watch(connection, 0);
    connection.phase = ClientConnection::Phase::answering;
    ++connection.answered;
    // Decided before answering, so that the router is told. With a limit of 2, the first request
    // gives 1 >= 2 and keeps the connection, the second gives 2 >= 2 and ends it.
    const bool close_after = stopping || connection.answered >= limits.requests_per_connection;
    ClientConnection* given = &connection;
    // The plain pointer stays valid because connections in the answering phase are left alone by
    // the sweep, by has_room and at the end of run(); take_back() is what ends that phase.
    workers->enqueue([this, given, close_after] {
        BufferedRequestStream stream(*given, limits.answer_time);
        bool client_closes = false;
        const bool answered = router.answer_one(stream, close_after, client_closes);
        // Removes the answered request alone; pipelined bytes move to the front.
        given->buffer.erase(0, given->request_size);
        given->request_size = 0;
        {
            std::lock_guard lock(returned_mutex);
            // From here on the event thread may close and free the connection, so the worker must
            // not touch it after this.
            returned.emplace_back(given, answered && !client_closes && !close_after);
        }
        wake_up();
    });
}

// Takes connections back from the workers and either closes them or returns them to reading.
void Listener::Loop::take_back() {
    std::deque<std::pair<ClientConnection*, bool>> back;
    {
        std::lock_guard lock(returned_mutex);
        // Swapped out so that the mutex is not held during the work below, which can take a while
        // and may queue new jobs for the workers.
        back.swap(returned);
    }
    for (auto [connection, keep] : back) {
        if (!keep || stopping) {
            close(*connection);
            continue;
        }
        connection->phase = ClientConnection::Phase::reading;
        // Bytes already in the buffer belong to the next request, so the connection is then not
        // idle and gets the request deadline in place of the keep-alive time.
        connection->idle = connection->buffer.empty();
        connection->deadline = Steady::now() + (connection->idle ? limits.keep_alive : limits.request_deadline);
        // A pipelined request may be in the buffer or inside the TLS layer, where epoll cannot see it.
        if (!connection->buffer.empty() || SSL_pending(connection->ssl.get()) > 0) advance(*connection);
        else watch(*connection, EPOLLIN);
    }
}

// Closes the connections whose deadline passed: a handshake or request that took too long, or
// a connection idle too long between requests.
void Listener::Loop::sweep() {
    const auto now = Steady::now();
    last_sweep = now;
    // Collected first, because close() erases from the map.
    std::vector<ClientConnection*> late;
    for (auto& [fd, connection] : connections)
        if (connection->phase != ClientConnection::Phase::answering && connection->deadline <= now) late.push_back(connection.get());
    for (ClientConnection* connection : late) {
        // A client in the middle of a request is told 408. Refusing moves it to closing with a new
        // deadline, and a later sweep closes it. During the handshake there is no TLS session to
        // answer on yet, and an idle connection has no request to answer.
        if (connection->phase == ClientConnection::Phase::reading && !connection->idle) refuse(*connection, 408);
        else close(*connection);
    }
    if (!accepting) {
        // Tried again whether or not something was closed. If descriptors are still short,
        // accept_all() takes the socket out again until the next sweep.
        accepting = true;
        epoll_event event {};
        event.events = EPOLLIN;
        event.data.fd = listening.get();
        epoll_ctl(events.get(), EPOLL_CTL_ADD, listening.get(), &event);
    }
}

// Sets the events epoll reports for a connection, with 0 taking it out of the set. watched mirrors
// the kernel's side: from 0 to EPOLLIN is an ADD, from EPOLLIN to EPOLLOUT a MOD, back to 0 a DEL,
// and no change costs no system call.
void Listener::Loop::watch(ClientConnection& connection, unsigned wanted) {
    if (connection.watched == wanted) return;
    epoll_event event {};
    event.events = wanted;
    event.data.fd = connection.fd.get();
    if (wanted == 0) epoll_ctl(events.get(), EPOLL_CTL_DEL, connection.fd.get(), &event);
    else epoll_ctl(events.get(), connection.watched == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, connection.fd.get(), &event);
    connection.watched = wanted;
}

// True while the address holds fewer connections than it may. A client that closed a connection
// and opened the next one at once may still be counted with the old one, whose end this thread
// has not read yet: at the limit, those whose peer has gone are closed first or not counted.
bool Listener::Loop::has_room(const std::string& address) {
    auto same = by_address.find(address);
    if (same == by_address.end() || static_cast<int>(same->second.size()) < limits.per_address) return true;
    int live = 0;
    std::vector<ClientConnection*> gone;
    for (ClientConnection* connection : same->second) {
        // POLLRDHUP reports that the client has shut down its sending side, and the timeout of 0
        // makes this a look without waiting.
        pollfd state { connection->fd.get(), POLLRDHUP, 0 };
        const bool ended = poll(&state, 1, 0) > 0 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR));
        // With a limit of 8 and 8 connections, of which one ended while reading and one while
        // answering, live is 6: the first is closed, the second is left to its worker and not
        // counted, and the new client gets in.
        if (!ended) ++live;
        else if (connection->phase != ClientConnection::Phase::answering) gone.push_back(connection);
    }
    // Closing shortens the list that same points to and may remove its entry, so same must not be
    // used after this.
    for (ClientConnection* connection : gone) close(*connection);
    return live < limits.per_address;
}

// Answers with the status (best effort: the client may not read) and closes, after a moment
// in which what the client still sends is dropped.
void Listener::Loop::refuse(ClientConnection& connection, int status) {
    const std::string answer = canned_answer(status);
    // The answer gets one attempt on the non-blocking socket, with no waiting. Then the TLS close
    // notice is sent and the sending side is shut down, while the receiving side stays open.
    ERR_clear_error();
    (void)SSL_write(connection.ssl.get(), answer.data(), static_cast<int>(answer.size()));
    (void)SSL_shutdown(connection.ssl.get());
    ::shutdown(connection.fd.get(), SHUT_WR);
    connection.phase = ClientConnection::Phase::closing;
    connection.buffer.clear();
    // Two seconds for the client to read the answer and close; after that the sweep ends the
    // connection.
    connection.deadline = Steady::now() + std::chrono::seconds(2);
    // The connection may have been waiting for EPOLLOUT; dropping what still comes in needs
    // EPOLLIN.
    watch(connection, EPOLLIN);
}

// Ends a connection and frees it, so the reference is dead afterwards and callers must not use it
// again. It runs on the event thread, and for a connection in the answering phase only after the
// worker has handed it back.
void Listener::Loop::close(ClientConnection& connection) {
    // The TLS close notice makes sense only after a handshake, and in the closing phase refuse()
    // has already tried to send it.
    if (connection.phase == ClientConnection::Phase::reading || connection.phase == ClientConnection::Phase::answering) {
        ERR_clear_error();
        (void)SSL_shutdown(connection.ssl.get());
    }
    if (auto same = by_address.find(connection.address); same != by_address.end()) {
        // Done while the connection still exists, since its address is the key. Dropping empty
        // lists keeps the map from growing with every address ever seen.
        std::erase(same->second, &connection);
        if (same->second.empty()) by_address.erase(same);
    }
    const int fd = connection.fd.get();
    if (connection.watched != 0) epoll_ctl(events.get(), EPOLL_CTL_DEL, fd, nullptr);
    connections.erase(fd);  // frees the connection, its TLS state and its descriptor
}
