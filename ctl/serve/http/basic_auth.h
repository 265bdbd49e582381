#pragma once
// The passwords of basic_auth_users, checked against their bcrypt hashes by
// the system's crypt. bcrypt is slow on purpose (tens of milliseconds), so
// it runs away from the server's event loop, and a password once found
// right is remembered as its SHA-256: a scraper's every request does not
// pay for it again.

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct crypt_data;

namespace qv::ctl {

class PasswordCheck {
public:
    // `users`: user name to bcrypt hash; none means every request passes.
    explicit PasswordCheck(std::map<std::string, std::string> users);
    ~PasswordCheck();
    PasswordCheck(const PasswordCheck&) = delete;
    PasswordCheck& operator=(const PasswordCheck&) = delete;

    bool required() const { return !users_.empty(); }
    // At once: whether this is a password found right before.
    bool remembered(const std::string& user, const std::string& password) const;
    // The slow check, by bcrypt; one thread at a time.
    bool allows(const std::string& user, const std::string& password);

private:
    using Digest = std::array<unsigned char, 32>;
    bool matches(const std::string& password, const std::string& hash);

    std::map<std::string, std::string> users_;
    mutable std::mutex mutex_;
    std::map<std::string, Digest> known_;   // user to the digest of the password found right
    std::unique_ptr<crypt_data> scratch_;
};

}  // namespace qv::ctl
