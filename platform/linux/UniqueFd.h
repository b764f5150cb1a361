#pragma once

#include <unistd.h>

#include <utility>

namespace korvane::platform {

// Owns one file descriptor and closes it when it goes; -1 owns nothing.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        UniqueFd(std::move(other)).swap(*this);
        return *this;
    }
    void swap(UniqueFd& other) noexcept { std::swap(fd_, other.fd_); }

    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace korvane::platform
