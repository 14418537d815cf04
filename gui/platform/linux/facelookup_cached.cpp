// The face lookup's answers kept between starts. Loading fontconfig's configuration costs more
// than everything else the program does to show its first window, and the answer is the same
// every time; so the answers are kept in a file with the state of every file they depend on,
// and a start whose files all look as they did asks nobody. Whatever does not match exactly
// goes to the real lookup, which then writes the file again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "gui/graphics/facecache.h"
#include "gui/platform/linux/facelookup.h"

namespace gui {
namespace {

// `regularOnly`: a face file is opened by FreeType, which must not be sent to a device or a pipe
// by whoever wrote the cache file.
PathState StateOf(const std::string& path, bool regularOnly = false) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || (regularOnly && !S_ISREG(st.st_mode))) return {};
  auto ns = [](const timespec& t) { return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec); };
  return {true, uint64_t(st.st_ino), uint64_t(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

// Only a plain file of our own, of a size we could have written; a symbolic link, a device or a
// pipe put there is not read at all.
std::optional<std::string> ReadCacheFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
      uint64_t(st.st_size) <= kFaceCacheMaxBytes) {
    std::string data(size_t(st.st_size) + 1, '\0');  // one more: a file that grew shows as too long
    size_t got = 0;
    for (ssize_t n; got < data.size(); got += size_t(n)) {
      n = read(fd, data.data() + got, data.size() - got);
      if (n < 0 && errno == EINTR) n = 0;
      else if (n <= 0) break;
    }
    if (got <= kFaceCacheMaxBytes) text = data.substr(0, got);
  }
  close(fd);
  return text;
}

void MakeFolders(const std::string& folder) {
  if (folder.empty() || mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return;
  if (errno != ENOENT) return;
  size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return;
  MakeFolders(folder.substr(0, slash));
  mkdir(folder.c_str(), 0700);
}

// Written beside the old file and renamed over it, so that a reader sees the old file or the
// new one, never half of one. A folder we may not write to only means no cache.
void WriteCacheFile(const std::string& path, const std::string& text) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return;
  MakeFolders(path.substr(0, slash));
  std::string temp = path + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return;
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n > 0) done += size_t(n);
    else ok = n < 0 && errno == EINTR;
  }
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) unlink(temp.c_str());
}

bool Holds(const std::vector<PathStamp>& proof) {
  for (const PathStamp& p : proof)
    if (StateOf(p.path) != p.state) return false;
  return true;
}

class CachedLookup final : public FaceLookup {
 public:
  CachedLookup(std::string file, std::string context, std::function<std::unique_ptr<ProvableFaceLookup>()> open)
      : file_(std::move(file)), open_(std::move(open)) {
    if (std::optional<std::string> text = ReadCacheFile(file_)) {
      std::optional<FaceCache> kept = ParseFaceCache(*text);
      // Answers without their proof are no answers: an empty proof proves nothing.
      if (kept && kept->context == context && !kept->proof.empty() && Holds(kept->proof)) cache_ = std::move(*kept);
    }
    cache_.context = std::move(context);
  }

  std::optional<FaceFile> Find(const std::string& family, int em, bool bold, bool italic) override {
    return Ask({false, family, em, bold, italic});
  }
  std::optional<FaceFile> AnySans(int em, bool bold, bool italic) override {
    return Ask({true, std::string(), em, bold, italic});
  }

 private:
  std::optional<FaceFile> Ask(const FaceQuery& query) {
    auto it = cache_.answers.find(query);
    if (it != cache_.answers.end()) {
      const FaceAnswer& a = it->second;
      if (!a.found) return std::nullopt;
      if (StateOf(a.path, true) == a.file) return FaceFile{a.path, a.index, a.embolden, a.oblique};
    }

    ProvableFaceLookup& real = Real();
    std::optional<FaceFile> file = query.anySans ? real.AnySans(query.em, query.bold, query.italic)
                                                 : real.Find(query.family, query.em, query.bold, query.italic);
    FaceAnswer answer;
    if (file) {
      answer = {true, file->path, file->index, file->embolden, file->oblique, StateOf(file->path, true)};
      // A face file that cannot be looked at cannot be proven the next time.
      if (!answer.file.exists) return file;
    }
    if (cache_.answers.size() < kFaceCacheMaxAnswers || cache_.answers.count(query)) {
      cache_.answers[query] = std::move(answer);
      Save();
    }
    return file;
  }

  ProvableFaceLookup& Real() {
    if (!real_) {
      real_ = open_();
      // Taken after the real lookup has loaded, so that the caches it may just have written
      // are part of it. Answers kept under another state of the files go.
      std::vector<PathStamp> proof;
      for (std::string& path : real_->ProofPaths()) {
        PathState state = StateOf(path);
        proof.push_back({std::move(path), state});
      }
      if (proof != cache_.proof) {
        cache_.answers.clear();
        cache_.proof = std::move(proof);
      }
    }
    return *real_;
  }

  void Save() {
    // Never write what the next start would refuse (a path beyond the limits, say).
    if (cache_.proof.empty() || !FaceCacheFitsLimits(cache_)) return;
    std::string text = FormatFaceCache(cache_);
    if (text.size() <= kFaceCacheMaxBytes) WriteCacheFile(file_, text);
  }

  std::string file_;
  std::function<std::unique_ptr<ProvableFaceLookup>()> open_;
  std::unique_ptr<ProvableFaceLookup> real_;
  FaceCache cache_;
};

}  // namespace

std::unique_ptr<FaceLookup> CreateCachedFaceLookup(std::string cacheFile, std::string context,
                                                   std::function<std::unique_ptr<ProvableFaceLookup>()> open) {
  return std::make_unique<CachedLookup>(std::move(cacheFile), std::move(context), std::move(open));
}

}  // namespace gui
