/*
 * Makes the sixteen-digit name of a run and reads back the one a root folder holds. hex16 writes
 * the very form isIdentity accepts, so the two must change together.
 */
#include "app/runidentity.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>

#include "checkpoint/checkpoint.h"
#include "app/recordkeys.h"

namespace mc {

namespace {

std::string hex16(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// Capitals are refused, as hex16 writes lower case only.
bool isIdentity(const std::string& s) {
  if (s.size() != 16) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

std::string newRunIdentity(const RunParams& record, const RunConfig& config) {
  if (!config.seed) {
    std::random_device entropy;
    const auto now = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    // Two 32-bit draws fill the upper and lower half; the clock is mixed in because the standard
    // lets random_device be deterministic.
    return hex16((static_cast<uint64_t>(entropy()) << 32 | entropy()) ^ now);
  }
  // FNV-1a over what decides the run's results, as run.params writes it.
  uint64_t h = 0xcbf29ce484222325ull;
  // The product wraps modulo 2^64 by design. Any change to the text runModelText gives changes the
  // identity.
  for (unsigned char c : runModelText(record, config)) h = (h ^ c) * 0x100000001b3ull;
  return hex16(h);
}

std::optional<std::string> rootRunIdentity(const std::filesystem::path& root, std::string& error) {
  const std::filesystem::path file = root / kRunIdFile;
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(file, ec);
  if (!std::filesystem::exists(status)) return std::nullopt;
  const std::string refused = file.string() + ": is not the identity of a run (16 hexadecimal digits)";
  // Only a plain file is read: a link or a pipe planted there is no run's identity.
  if (!std::filesystem::is_regular_file(status)) {
    error = refused;
    return std::nullopt;
  }
  // Reading up to 64 bytes, more than 16 digits and a newline, makes an overlong file fail the
  // length test instead of being cut to fit.
  std::ifstream in(file, std::ios::binary);
  std::string text(64, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!isIdentity(text)) {
    error = refused;
    return std::nullopt;
  }
  return text;
}

}  // namespace mc
