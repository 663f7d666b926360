#pragma once
// Lines read straight from a file descriptor into one buffer that is wiped as
// it is consumed: a line may hold a password, and no stdio buffer or spare
// capacity is left holding it after its answer.

#include <string>
#include <string_view>

namespace stowage::driver {

class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its newline (a last line may lack one); false at
    // the end of input. The view lasts until the next call, which wipes it.
    bool next(std::string_view& line);

private:
    void drop_consumed();
    int fd_;
    std::string buffer_;
    std::size_t consumed_ = 0;  // bytes of buffer_ handed out already
    bool eof_ = false;
};

}  // namespace stowage::driver
