// Face files on Linux, read through a stream of our own. FreeType maps a file it opens by name,
// and every page of it that a glyph or a table touched stays in the process's resident set as
// long as the face lives, once for each size the file is open at; glyphs twice the size touch
// more of them. Read through a stream instead, the face keeps in memory only the tables FreeType
// copies out (the character map, the metrics, the glyph index) and reads a glyph's outline when
// it renders it, which happens once: the rendered glyph is kept.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "gui/graphics/fontengine_source.h"

namespace gui {
namespace {

class StreamFaceSource final : public FaceSource {
 public:
  StreamFaceSource() = default;
  StreamFaceSource(const StreamFaceSource&) = delete;
  StreamFaceSource& operator=(const StreamFaceSource&) = delete;
  ~StreamFaceSource() override {
    if (fd_ >= 0) close(fd_);
  }

  FT_Error Open(FT_Library library, const std::string& path, int index, FT_Face* face) override {
    if (fd_ < 0) {
      fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st;
      if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
                       uint64_t(st.st_size) > 0xFFFFFFFFu)) {
        close(fd_);
        fd_ = -1;
      }
      if (fd_ < 0) return FT_Err_Cannot_Open_Resource;
      size_ = static_cast<unsigned long>(st.st_size);
    }
    // A face that failed to open may have left the record's position anywhere.
    stream_ = FT_StreamRec{};
    stream_.size = size_;
    stream_.descriptor.value = fd_;
    stream_.read = &Read;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &stream_;
    return FT_Open_Face(library, &args, index, face);
  }

 private:
  // A count of 0 is a seek: 0 for success. Otherwise the bytes read, which FreeType checks.
  static unsigned long Read(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    if (offset > stream->size) return count ? 0 : 1;
    unsigned long done = 0;
    while (done < count) {
      ssize_t n = pread(int(stream->descriptor.value), buffer + done, count - done, off_t(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<unsigned long>(n);
    }
    return done;
  }
  int fd_ = -1;
  unsigned long size_ = 0;
  FT_StreamRec stream_{};
};

}  // namespace

std::unique_ptr<FaceSource> CreateFaceSource() { return std::make_unique<StreamFaceSource>(); }

}  // namespace gui
