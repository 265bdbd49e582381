/*
 * Checks a user's password, first against the digest of the last one found right, then by bcrypt.
 * allows runs the slow part and records a success; remembered only looks that record up, so the
 * two may run in different threads, with the mutex guarding the record alone. The users are fixed
 * at construction and read without it.
 */
#include "ctl/serve/http/basic_auth.h"

#include <crypt.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <cstring>

namespace qv::ctl {
namespace {

// A bcrypt hash of nothing anyone knows, so that an unknown user costs as
// long as a known one and the time does not tell which names exist.
constexpr const char* stand_in = "$2b$10$1aNYvdNr1UhrFEaHJ/Ubbe0yYQI.3cSX2PRT/.asHwYS1Yr/Ra3GG";

// Goes through all n bytes whatever differs, so the time does not tell where.
bool same(const void* a, const void* b, size_t n)
{
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    unsigned char d = 0;
    for (size_t i = 0; i < n; ++i)
        d |= x[i] ^ y[i];
    return d == 0;
}

}  // namespace

PasswordCheck::PasswordCheck(std::map<std::string, std::string> users)
    : users_(std::move(users)), scratch_(std::make_unique<crypt_data>())
{
}

// Defined here because the header only declares crypt_data, and unique_ptr needs the whole type to
// delete it.
PasswordCheck::~PasswordCheck() = default;

// Writes the shared scratch_ without a lock, hence one thread at a time.
bool PasswordCheck::matches(const std::string& password, const std::string& hash)
{
    std::memset(scratch_.get(), 0, sizeof(crypt_data));
    const char* got = crypt_r(password.c_str(), hash.c_str(), scratch_.get());
    return got != nullptr && std::strlen(got) == hash.size() && same(got, hash.data(), hash.size());
}

namespace {

std::array<unsigned char, 32> digest_of(const std::string& password)
{
    std::array<unsigned char, 32> d{};
    gnutls_hash_fast(GNUTLS_DIG_SHA256, password.data(), password.size(), d.data());
    return d;
}

}  // namespace

bool PasswordCheck::remembered(const std::string& user, const std::string& password) const
{
    const Digest digest = digest_of(password);
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto k = known_.find(user);
    return k != known_.end() && same(k->second.data(), digest.data(), digest.size());
}

bool PasswordCheck::allows(const std::string& user, const std::string& password)
{
    const auto entry = users_.find(user);
    if (entry == users_.end()) {
        (void)matches(password, stand_in);
        return false;
    }
    // remembered takes the mutex itself, so it must not be held here.
    if (remembered(user, password))
        return true;
    if (!matches(password, entry->second))
        return false;
    const std::lock_guard<std::mutex> lock(mutex_);
    known_[user] = digest_of(password);
    return true;
}

}  // namespace qv::ctl
