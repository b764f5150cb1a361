#pragma once

#include <netinet/in.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <vector>

// How one device's web console behaves.
struct ConsoleMode {
    enum class Kind { Answer, Refuse, Stall };
    Kind kind = Kind::Answer;
    int status = 200; // of the page at "/", for Answer
};

struct ConsoleSite {
    std::string address;
    in_addr raw{};
    ConsoleMode mode;
    std::string page; // HTML
};

// Serves the devices' web consoles from one thread: a listening socket on the
// port of each address whose console answers or stalls, none where it
// refuses, so the system refuses those connections itself. An answering
// console serves its page at "/" with its status and 404 elsewhere; a
// stalling one accepts and never says a word.
class ConsoleServer {
public:
    // Binds every listening socket; on failure says why in `error`.
    bool bind(const std::vector<ConsoleSite>& sites, int port, std::string& error);
    // Serves on a thread of its own until the process ends.
    void start();
    // How many consoles have served their page at "/" at least once.
    std::size_t answeredSites() const { return answeredSites_.load(); }

private:
    struct Connection {
        const ConsoleSite* site = nullptr;
        std::string received;
        std::string answer;
        std::size_t sent = 0;
    };

    void serve();
    void accept(int listener);
    void readRequest(int fd, Connection& connection);
    void writeAnswer(int fd, Connection& connection);
    void close(int fd);

    std::vector<ConsoleSite> sites_;
    int epoll_ = -1;
    std::map<int, const ConsoleSite*> listeners_;
    std::map<int, Connection> connections_;
    std::set<const ConsoleSite*> answered_;
    std::atomic<std::size_t> answeredSites_{0};
};
