// Helpers of the updater tests: a loopback HTTPS server with a certificate
// made for the run, minisign keys and signatures made by Debian's minisign,
// and tar.gz archives built entry by entry (hostile ones included).
#pragma once

#include "commands_test_support.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vocanta::updater::testing_support {

using commands::testing_support::file_text;
using commands::testing_support::TempDir;
using commands::testing_support::write_bytes;
namespace fs = std::filesystem;

// Single quotes keep spaces in temporary paths intact in the shell commands built below.
inline std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Runs the command through the shell with all output discarded. A nonzero exit status fails the
// running test and reports the command.
inline void run_or_fail(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// Standard Base64 with '=' padding. For example, "Man" packs to 0x4D616E, which splits into the
// 6-bit values 19, 22, 5 and 46, giving "TWFu".
inline std::string base64_of(const std::string& bytes) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // The condition i + 2 < size processes only whole three-byte groups and leaves a tail of one or
  // two bytes for below.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += alphabet[(n >> shift) & 63];
  }
  // A tail of one byte gives two characters and "==", and a tail of two bytes gives three
  // characters and "=". For example, "M" gives 0x4D0000, then 19 and 16, so "TQ==".
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A minisign key pair made for the test; signatures as the manifest carries
// them (Base64 of the whole signature file).
class Signer {
 public:
  // -W leaves the secret key without a password, so later signing runs without a prompt.
  explicit Signer(const fs::path& dir) : dir_(dir) {
    fs::create_directories(dir_);
    run_or_fail("minisign -G -W -p " + quoted(dir_ / "key.pub") + " -s " +
                quoted(dir_ / "key.sec"));
  }
  // The key is given as Base64 of the whole key.pub file, not just its key line.
  std::string pubkey_base64() const { return base64_of(file_text(dir_ / "key.pub")); }
  fs::path secret_key() const { return dir_ / "key.sec"; }
  // By default signed as the release the plug-in tests offer.
  std::string sign(const std::string& bytes, bool legacy = false,
                   const std::string& comment = "vocanta 0.2.0 linux-x86_64") const {
    // Every call overwrites the same payload and payload.minisig files in dir_, so they always
    // hold the latest bytes signed.
    write_bytes(dir_ / "payload", bytes);
    // -l asks minisign for the legacy signature form, and -t sets the trusted comment. The comment
    // is placed inside single quotes.
    run_or_fail(std::string("minisign -S") + (legacy ? " -l" : "") + " -s " +
                quoted(dir_ / "key.sec") + " -m " + quoted(dir_ / "payload") + " -x " +
                quoted(dir_ / "payload.minisig") + " -t '" + comment + "'");
    return base64_of(file_text(dir_ / "payload.minisig"));
  }
  // Same signing as sign(), but returns the .minisig text itself instead of its Base64.
  std::string signature_file(const std::string& bytes) const {
    sign(bytes);
    return file_text(dir_ / "payload.minisig");
  }

 private:
  fs::path dir_;
};

// What the server records of each request: the path, plus the two headers, or "" where a header is
// absent.
struct Request {
  std::string path;
  std::string accept;
  std::string user_agent;
};

struct Answer {
  // The defaults make a 200 JSON reply. Status 204 makes handle send no body at all.
  unsigned status = 200;
  std::string body;
  std::string content_type = "application/json";
};

// HTTPS on 127.0.0.1 with a self-signed certificate that the test build of
// the updater trusts through VOCANTA_UPDATER_TEST_CA. Answers run on the
// server's own thread.
class HttpsServer {
 public:
  using Handler = std::function<Answer(const Request&)>;

  explicit HttpsServer(const fs::path& dir) {
    const fs::path cert = dir / "cert.pem";
    const fs::path key = dir / "key.pem";
    // Reuses a certificate already in dir, so servers made on one folder share it and openssl runs
    // once.
    if (!fs::exists(cert)) {
      run_or_fail("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                  "-days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                  quoted(key) + " -out " + quoted(cert));
    }
    // Overwrites the variable for the whole process, so the most recently made server's
    // certificate is the one trusted.
    setenv("VOCANTA_UPDATER_TEST_CA", cert.c_str(), 1);
    // The constructor blocks on this promise until serve reports a port, or 0 if setup failed.
    // Capturing it by reference works because ready.get() does not return before serve has set it.
    std::promise<unsigned> port;
    auto ready = port.get_future();
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this, cert, key, &port] { serve(cert, key, port); });
    port_ = ready.get();
  }

  // The quit request is queued on the server's context, so it runs on the server thread. join then
  // waits until serve has disconnected and freed the server, and only after that are the loop and
  // context released.
  ~HttpsServer() {
    g_main_context_invoke(
        context_, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // A route matches only the exact request path, and routing the same path again replaces the
  // earlier handler. The lock is needed because handle reads routes_ on the server thread.
  void route(const std::string& path, Handler handler) {
    std::scoped_lock lock(mutex_);
    routes_[path] = std::move(handler);
  }
  void route(const std::string& path, Answer answer) {
    route(path, [answer](const Request&) { return answer; });
  }

  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return origin() + path; }

  // Returns a copy taken under the lock, so the test can inspect it while the server keeps
  // recording.
  std::vector<Request> requests() const {
    std::scoped_lock lock(mutex_);
    return requests_;
  }

 private:
  // Pushing context_ as the thread default makes the soup server attach its sources to the context
  // that loop_ runs. Every path through this function sets the promise, so the constructor does
  // not wait forever.
  void serve(const fs::path& cert, const fs::path& key, std::promise<unsigned>& port) {
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    GTlsCertificate* certificate =
        g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), &error);
    if (certificate == nullptr) {
      ADD_FAILURE() << "certificate: " << error->message;
      g_error_free(error);
      port.set_value(0);
      g_main_context_pop_thread_default(context_);
      return;
    }
    SoupServer* server = soup_server_new("tls-certificate", certificate, nullptr);
    g_object_unref(certificate);
    soup_server_add_handler(server, nullptr, handle, this, nullptr);
    // Port 0 lets the system choose a free port, which is then read back from the first listening
    // URI.
    if (!soup_server_listen_local(server, 0,
                                  static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_HTTPS |
                                                                       SOUP_SERVER_LISTEN_IPV4_ONLY),
                                  &error)) {
      ADD_FAILURE() << "listen: " << error->message;
      g_error_free(error);
      port.set_value(0);
    } else {
      GSList* uris = soup_server_get_uris(server);
      port.set_value(static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data))));
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
      g_main_loop_run(loop_);
    }
    soup_server_disconnect(server);
    g_object_unref(server);
    g_main_context_pop_thread_default(context_);
  }

  // Records every request, including ones with no route. The handler is copied under the lock and
  // called after it is released, so a handler can itself call route or requests without blocking
  // on mutex_.
  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                     gpointer data) {
    auto* self = static_cast<HttpsServer*>(data);
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
    auto header = [headers](const char* name) {
      const char* value = soup_message_headers_get_one(headers, name);
      return std::string(value != nullptr ? value : "");
    };
    Request request{path, header("Accept"), header("User-Agent")};
    Handler handler;
    {
      std::scoped_lock lock(self->mutex_);
      self->requests_.push_back(request);
      if (auto found = self->routes_.find(path); found != self->routes_.end()) {
        handler = found->second;
      }
    }
    // A path with no route gets a plain-text 404.
    const Answer answer = handler ? handler(request) : Answer{404, "not found", "text/plain"};
    soup_server_message_set_status(message, answer.status, nullptr);
    if (answer.status != 204) {
      soup_server_message_set_response(message, answer.content_type.c_str(), SOUP_MEMORY_COPY,
                                       answer.body.data(), answer.body.size());
    }
  }

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  unsigned port_ = 0;
  // Guards routes_ and requests_, which the test thread and the server thread both use.
  mutable std::mutex mutex_;
  std::map<std::string, Handler> routes_;
  std::vector<Request> requests_;
};

// One entry of a test archive.
struct Entry {
  std::string path;
  std::string contents;       // regular files
  std::string symlink;        // symbolic links: the target
  std::string hardlink;       // hard links: the archive path linked to
  bool directory = false;
  unsigned mode = 0644;
};

// The archive is written into a string by the write callback, gzip-compressed in pax-restricted
// format.
inline std::string tar_gz(const std::vector<Entry>& entries) {
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  std::string out;
  archive_write_open(
      writer, &out, nullptr,
      [](archive*, void* sink, const void* data, std::size_t size) -> la_ssize_t {
        static_cast<std::string*>(sink)->append(static_cast<const char*>(data), size);
        return static_cast<la_ssize_t>(size);
      },
      nullptr);
  for (const Entry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    // The mode is set before the type, but directories are then reset to 0755 whatever their mode
    // field says.
    archive_entry_set_perm(entry, e.mode);
    // The type is chosen in order: directory first, then symbolic link, then hard link, then
    // regular file.
    if (e.directory) {
      archive_entry_set_filetype(entry, AE_IFDIR);
      archive_entry_set_perm(entry, 0755);
    } else if (!e.symlink.empty()) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, e.symlink.c_str());
    } else if (!e.hardlink.empty()) {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_hardlink(entry, e.hardlink.c_str());
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      // Only regular files declare a size. An empty file declares 0 and writes no data below.
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.contents.size()));
    }
    archive_write_header(writer, entry);
    if (!e.contents.empty()) archive_write_data(writer, e.contents.data(), e.contents.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

// Makes folders unchangeable for this process while it lives: without write
// permission, and for root (which permissions do not stop) immutable.
// `ok()` is false where the process cannot be stopped from writing.
class Unwritable {
 public:
  // Removes write permission for owner, group and others. When running as root, which permissions
  // do not stop, it also sets the immutable flag, and ok_ becomes false if any chattr call fails.
  explicit Unwritable(std::vector<fs::path> folders) : folders_(std::move(folders)) {
    for (const auto& folder : folders_) {
      fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write |
                                  fs::perms::others_write, fs::perm_options::remove);
      if (geteuid() == 0) {
        ok_ = ok_ && std::system(("chattr +i " + quoted(folder) + " 2>/dev/null").c_str()) == 0;
      }
    }
  }
  // The immutable flag is cleared first, since permissions of an immutable folder cannot be
  // changed. Only owner write is given back, so group and others write stay removed.
  ~Unwritable() {
    for (const auto& folder : folders_) {
      if (geteuid() == 0) std::system(("chattr -i " + quoted(folder) + " 2>/dev/null").c_str());
      fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    }
  }
  Unwritable(const Unwritable&) = delete;
  Unwritable& operator=(const Unwritable&) = delete;
  bool ok() const { return ok_; }

 private:
  std::vector<fs::path> folders_;
  bool ok_ = true;
};

// Every file under `root` with its contents ("" for folders, "-> target" for
// links), for comparing a folder before and after.
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  // Keys are paths relative to root, such as "lib/old.txt". The iterator does not follow symbolic
  // links, so a link to a folder is a single entry.
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string name = item.path().lexically_relative(root).string();
    if (item.is_symlink()) {
      files[name] = "-> " + fs::read_symlink(item.path()).string();
    } else if (item.is_regular_file()) {
      files[name] = file_text(item.path());
    } else {
      // Folders, and any entry that is neither a link nor a regular file, record "".
      files[name] = "";
    }
  }
  return files;
}

}  // namespace vocanta::updater::testing_support
