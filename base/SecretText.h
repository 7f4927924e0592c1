// Texts that hold secrets (security keys, pass phrases, token-file values):
// their bytes are overwritten when they are replaced or go, and a SecretText
// never lets its storage move on its own, so no copy of a secret is left
// behind in freed memory.
#pragma once

#include <cstddef>
#include <string>

// Overwrites n bytes with zeros in a way the compiler may not drop.
inline void secureWipe(void* p, std::size_t n)
{
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    while (n--)
        *b++ = 0;
}

class SecretText {
public:
    // Room reserved up front: longer than any key field, so that typical
    // texts never make the storage grow.
    static constexpr std::size_t kRoom = 1024;

    SecretText() { text_.reserve(kRoom); }
    ~SecretText() { clear(); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    // Replaces the text; the old one is wiped first, and the storage grows
    // (when it must) only while it holds nothing.
    void assign(const char* text, std::size_t length)
    {
        clear();
        if (length > text_.capacity())
            text_.reserve(length);
        text_.assign(text, length);
    }
    void assign(const std::string& text) { assign(text.data(), text.size()); }
    void assign(const SecretText& other) { assign(other.text_.data(), other.text_.size()); }

    void clear()
    {
        if (!text_.empty())
            secureWipe(&text_[0], text_.size());
        text_.clear();
    }

    const std::string& str() const { return text_; }
    const char* data() const { return text_.data(); }
    std::size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    bool operator==(const SecretText& other) const { return text_ == other.text_; }

private:
    std::string text_;
};
