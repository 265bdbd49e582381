/*
 * Reads the web configuration from YAML and checks all of it before handing it out.
 * read_web_config loads the file and works out its directory, parse_web_config walks the top-level
 * settings, and tls_settings and users each take one section. The first problem ends the parse
 * with an Error, which carries a line number where the YAML node has one. The helpers let
 * yaml-cpp's exceptions pass, since parse_web_config catches them.
 */
#include "ctl/serve/http/web_config.h"

#include <crypt.h>
#include <gnutls/gnutls.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include <yaml-cpp/yaml.h>

namespace qv::ctl {
namespace {

// A certificate chain or a key is a few kilobytes; anything far past that
// is not one.
constexpr std::streamsize largest_file = 1 << 20;

// Ties a spelling in the file to its value; the match is exact, case included. The error text in
// tls_settings lists the same names, so a new entry has to be added there as well.
struct AuthName {
    const char* name;
    ClientAuth auth;
};
constexpr std::array<AuthName, 5> auth_names{{
    {"NoClientCert", ClientAuth::none},
    {"RequestClientCert", ClientAuth::request},
    {"RequireAnyClientCert", ClientAuth::require_any},
    {"VerifyClientCertIfGiven", ClientAuth::verify_if_given},
    {"RequireAndVerifyClientCert", ClientAuth::require_and_verify},
}};

bool verifies(ClientAuth a)
{
    return a == ClientAuth::verify_if_given || a == ClientAuth::require_and_verify;
}

Result<std::string> read_small_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Error{path + ": " + std::strerror(errno)};
    // One byte more than the limit, so that an oversized file shows itself by filling it: 1048576
    // bytes pass, 1048577 do not.
    std::string text(static_cast<size_t>(largest_file) + 1, '\0');
    in.read(text.data(), largest_file + 1);
    // A file shorter than the buffer ends the read with the eof and fail bits set, which is the
    // normal case here; only the bad bit means a failed read.
    if (in.bad())
        return Error{path + ": cannot be read"};
    if (in.gcount() > largest_file)
        return Error{path + ": larger than 1 MB"};
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

// The position as a prefix for an error message. yaml-cpp counts lines from 0, hence the 1 added;
// a node without a position gives an empty prefix.
std::string at(const YAML::Node& node)
{
    const YAML::Mark m = node.Mark();
    return m.is_null() ? std::string() : "line " + std::to_string(m.line + 1) + ": ";
}

// A key with nothing after it has a null value, which is no scalar, so it is refused here along
// with lists and maps.
Result<std::string> scalar(const YAML::Node& node, const std::string& key)
{
    if (!node.IsScalar())
        return Error{at(node) + key + " is not a single value"};
    return node.as<std::string>();
}

// With the directory /etc/qv, server.crt becomes /etc/qv/server.crt, while /srv/server.crt stays
// as it is. A directory that already ends in a slash, such as the root, gets no second one.
std::string resolve(const std::string& path, const std::string& dir)
{
    if (path.starts_with('/') || dir.empty())
        return path;
    return dir.ends_with('/') ? dir + path : dir + "/" + path;
}

using Credentials = std::unique_ptr<gnutls_certificate_credentials_st, decltype(&gnutls_certificate_free_credentials)>;

Credentials new_credentials()
{
    gnutls_certificate_credentials_t c = nullptr;
    gnutls_certificate_allocate_credentials(&c);
    return {c, &gnutls_certificate_free_credentials};
}

// Borrows the bytes of the string without copying, so the string must outlive the datum. The const
// is cast away only because the GnuTLS field is not const.
gnutls_datum_t datum(const std::string& s)
{
    return {reinterpret_cast<unsigned char*>(const_cast<char*>(s.data())), static_cast<unsigned>(s.size())};
}

// The pair loads as the TLS library will load it when serving: a key that
// does not belong to the certificate is found here.
Status check_tls(const TlsSettings& t, const std::string& cert_file, const std::string& key_file,
                 const std::string& ca_file)
{
    Credentials c = new_credentials();
    const gnutls_datum_t cert = datum(t.cert_pem);
    const gnutls_datum_t key = datum(t.key_pem);
    if (int rc = gnutls_certificate_set_x509_key_mem(c.get(), &cert, &key, GNUTLS_X509_FMT_PEM); rc < 0)
        return Error{"cert_file " + cert_file + " and key_file " + key_file + ": " + gnutls_strerror(rc)};
    if (!t.client_ca_pem.empty()) {
        const gnutls_datum_t ca = datum(t.client_ca_pem);
        // The result is the number of certificates loaded. Zero is no error to GnuTLS, but a file
        // without a certificate could verify nobody, so it is refused too.
        const int n = gnutls_certificate_set_x509_trust_mem(c.get(), &ca, GNUTLS_X509_FMT_PEM);
        if (n <= 0)
            return Error{"client_ca_file " + ca_file + ": " + (n < 0 ? gnutls_strerror(n) : "no certificate in it")};
    }
    return {};
}

// The settings may come in any order, so the loop only collects them; the rules that involve
// several of them, and the reading of the files, wait until all have been seen.
Result<TlsSettings> tls_settings(const YAML::Node& node, const std::string& dir)
{
    if (!node.IsMap())
        return Error{at(node) + "tls_server_config is not a map of settings"};
    TlsSettings t;
    std::string cert_file, key_file, ca_file;
    for (const auto& entry : node) {
        const std::string key = entry.first.as<std::string>();
        Result<std::string> value = scalar(entry.second, key);
        if (!value)
            return Error{value.error()};
        if (key == "cert_file")
            cert_file = *value;
        else if (key == "key_file")
            key_file = *value;
        else if (key == "client_ca_file")
            ca_file = *value;
        else if (key == "client_auth_type") {
            bool known = false;
            for (const AuthName& a : auth_names)
                if (*value == a.name) {
                    t.client_auth = a.auth;
                    known = true;
                }
            if (!known)
                return Error{at(entry.second) + "client_auth_type " + *value +
                             " is none of NoClientCert, RequestClientCert, RequireAnyClientCert, "
                             "VerifyClientCertIfGiven, RequireAndVerifyClientCert"};
        } else
            return Error{at(entry.first) + "tls_server_config: unknown setting " + key};
    }
    if (cert_file.empty())
        return Error{"tls_server_config: no cert_file"};
    if (key_file.empty())
        return Error{"tls_server_config: no key_file"};
    if (verifies(t.client_auth) && ca_file.empty())
        return Error{"tls_server_config: client_auth_type verifies client certificates but there is no client_ca_file"};
    // Only NoClientCert is refused here: with RequestClientCert or RequireAnyClientCert a
    // client_ca_file is accepted, and it is read and checked like the others.
    if (!ca_file.empty() && t.client_auth == ClientAuth::none)
        return Error{"tls_server_config: client_ca_file without a client_auth_type that asks for certificates"};
    // The pairs hold pointers, so the resolved path is written back and check_tls names the file
    // actually opened. Only ca_file can still be empty at this point.
    for (auto [file, pem] : {std::pair{&cert_file, &t.cert_pem}, {&key_file, &t.key_pem}, {&ca_file, &t.client_ca_pem}}) {
        if (file->empty())
            continue;
        *file = resolve(*file, dir);
        Result<std::string> text = read_small_file(*file);
        if (!text)
            return Error{text.error()};
        *pem = *text;
    }
    if (Status s = check_tls(t, cert_file, key_file, ca_file); !s)
        return Error{s.error()};
    return t;
}

// A bcrypt hash ("$2b$10$" and 53 characters) that the system's crypt takes.
bool bcrypt_hash(const std::string& h)
{
    const bool prefix = h.starts_with("$2a$") || h.starts_with("$2b$") || h.starts_with("$2y$");
    if (!prefix || h.size() != 60)
        return false;
    // This looks at the method and its parameters without hashing a password. Legacy means that
    // crypt still computes the method but advises against it for new passwords, which is enough
    // for checking existing ones.
    const int checked = crypt_checksalt(h.c_str());
    return checked == CRYPT_SALT_OK || checked == CRYPT_SALT_METHOD_LEGACY;
}

// An empty map gives no users, the same as leaving the section out. The errors name the user but
// never print the hash.
Result<std::map<std::string, std::string>> users(const YAML::Node& node)
{
    if (!node.IsMap())
        return Error{at(node) + "basic_auth_users is not a map of user names to bcrypt hashes"};
    std::map<std::string, std::string> all;
    for (const auto& entry : node) {
        const std::string user = entry.first.as<std::string>();
        Result<std::string> hash = scalar(entry.second, "the hash of " + user);
        if (!hash)
            return Error{hash.error()};
        // The Authorization header splits at the first colon.
        if (user.empty() || user.find(':') != std::string::npos)
            return Error{at(entry.first) + "basic_auth_users: a user name must be non-empty and have no colon: " + user};
        if (!bcrypt_hash(*hash))
            return Error{at(entry.second) + "basic_auth_users: the hash of " + user + " is not a bcrypt hash"};
        // A name met twice keeps the hash met last.
        all[user] = *hash;
    }
    return all;
}

}  // namespace

Result<WebConfig> parse_web_config(const std::string& text, const std::string& dir)
{
    YAML::Node root;
    try {
        root = YAML::Load(text);
    } catch (const YAML::Exception& e) {
        return Error{"line " + std::to_string(e.mark.line + 1) + ": " + e.msg};
    }
    WebConfig config;
    // An empty file, or one with only comments, loads as null and is a valid configuration without
    // TLS or passwords.
    if (root.IsNull())
        return config;
    if (!root.IsMap())
        return Error{"not a map of settings"};
    // Text that parsed can still throw here: as<std::string>() does so, in this loop and in the
    // helpers, when a key is itself a list or a map.
    try {
        for (const auto& entry : root) {
            const std::string key = entry.first.as<std::string>();
            if (key == "tls_server_config") {
                Result<TlsSettings> tls = tls_settings(entry.second, dir);
                if (!tls)
                    return Error{tls.error()};
                config.tls = *tls;
            } else if (key == "basic_auth_users") {
                Result<std::map<std::string, std::string>> u = users(entry.second);
                if (!u)
                    return Error{u.error()};
                config.users = *u;
            } else
                return Error{at(entry.first) + "unknown setting " + key};
        }
    } catch (const YAML::Exception& e) {
        return Error{"line " + std::to_string(e.mark.line + 1) + ": " + e.msg};
    }
    return config;
}

Result<WebConfig> read_web_config(const std::string& path)
{
    Result<std::string> text = read_small_file(path);
    if (!text)
        return Error{text.error()};
    const size_t slash = path.rfind('/');
    // web.yml gives ".", /web.yml gives "/" and /etc/qv/web.yml gives /etc/qv. Without the case
    // for the root the directory would be empty, and resolve would leave relative names to the
    // working directory.
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    Result<WebConfig> config = parse_web_config(*text, dir);
    // The parser knows only text, so the configuration's path is put in front here;
    // read_small_file has already named it in its own errors.
    if (!config)
        return Error{path + ": " + config.error()};
    return config;
}

}  // namespace qv::ctl
