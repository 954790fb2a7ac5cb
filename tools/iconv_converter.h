// An iconv converter between two encodings, closed on destruction: the
// word-list builder and the code-table builder convert through it.
#pragma once

#include <iconv.h>

#include <string>

namespace lexiscope::tools {

// Converts text from one encoding to another; text that does not convert
// whole comes back empty.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    std::string Convert(const std::string& word) {
        if (!ok() || word.empty()) return {};
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out(word.size() * 4 + 8, '\0');
        char* inPtr = const_cast<char*>(word.data());
        size_t inLeft = word.size();
        char* outPtr = out.data();
        size_t outLeft = out.size();
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return {};
        if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return {};
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t cd_;
};

}  // namespace lexiscope::tools
