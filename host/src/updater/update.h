// The three stages of an update: check (ask the service, read the manifest,
// pick this platform's archive), download (with progress, then the signature
// check) and install (unpack beside the installation, then swap).
#pragma once

#include "updater/installation.h"
#include "updater/manifest.h"
#include "updater/settings.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vocanta::updater {

struct Limits {
  std::size_t manifest_bytes = 1024 * 1024;
  std::size_t download_bytes = 512u * 1024 * 1024;
  std::uint64_t unpacked_bytes = 2ull * 1024 * 1024 * 1024;
};

struct CheckEnvironment {
  Placeholders placeholders;
  // The portable installation; without one the check offers nothing.
  std::optional<std::filesystem::path> installation;
  std::string user_agent;
  Limits limits;
};

struct PendingUpdate {
  std::string current_version;
  Manifest manifest;
  PlatformEntry entry;
};

// nullopt when there is nothing to install: no portable installation, the
// service answered 204, or its version is not newer than the running one.
std::expected<std::optional<PendingUpdate>, std::string> check_for_update(
    const Settings& settings, const CheckEnvironment& environment);

// What the page learns of an update.
nlohmann::json update_record(std::uint32_t rid, const PendingUpdate& update);

struct DownloadEvents {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> progress;
  std::function<void()> finished;
};

// The archive's bytes, verified against `pubkey` (Base64 of a minisign
// public-key file). Nothing on disk is touched.
std::expected<std::vector<unsigned char>, std::string> download_update(
    const PendingUpdate& update, const std::string& pubkey, const std::string& user_agent,
    const Limits& limits, const DownloadEvents& events);

// Unpacks verified archive bytes beside `installation` and swaps them in.
// An archive that cannot be unpacked safely changes nothing.
std::expected<void, std::string> install_update(const std::vector<unsigned char>& archive,
                                                const std::filesystem::path& installation,
                                                const Limits& limits, const SwapOps& ops);

}  // namespace vocanta::updater
