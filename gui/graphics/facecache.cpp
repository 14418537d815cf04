// The face cache file, one record a line:
//
//   vindara font faces 1
//   context 27:fontconfig 21401 HOME=/root...
//   proof 2
//   + 1234 4096 1700000000000000000 1700000000000000000 10:/etc/fonts     (inode size mtime ctime path)
//   - 14:/root/.fonts.conf                                               (not there)
//   answers 1
//   find 11 0 0 15:Liberation Sans face 0 0 0 5678 410000 ... 52:/usr/share/fonts/...
//   end
//
// Strings are counted, not quoted, so that any path reads back as written; numbers are plain
// decimal without leading zeros. The closing line shows a file that was cut short.
#include "gui/graphics/facecache.h"

#include <charconv>
#include <limits>

namespace gui {
namespace {

constexpr std::string_view kSignature = "vindara font faces 1\n";

// Written on every start that asked fontconfig, a hundred lines or so: no temporaries.
void PutNumber(std::string& out, uint64_t n) {
  // The largest uint64_t has 20 digits, so to_chars cannot run out of room; it writes no
  // terminator, hence the append up to the returned end.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

void PutString(std::string& out, const std::string& s) {
  PutNumber(out, s.size());
  out += ':';
  out += s;
}

// Leaves out s.exists, which the reader infers from the record around the state: a "+ " line or a
// "face" answer.
void PutState(std::string& out, const PathState& s) {
  PutNumber(out, s.inode);
  out += ' ';
  PutNumber(out, s.size);
  out += ' ';
  PutNumber(out, s.modifiedNs);
  out += ' ';
  PutNumber(out, s.changedNs);
}

// The same two limits that Reader::String applies, so a string that passes here can be read back.
bool Storable(const std::string& s) { return s.size() <= kFaceCacheMaxString && s.find('\0') == std::string::npos; }

// A cursor over the text, which must outlive it. Each method moves past what it accepts and
// returns false on a mismatch. Literal and Flag leave the position alone when they fail, so
// callers can try alternatives; Number and String may stop partway, so after their failure the
// whole parse has to be given up.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool Literal(std::string_view word) {
    // pos_ stays within the text, so substr does not throw; near the end it returns a shorter
    // piece, which fails the comparison.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool Number(uint64_t max, uint64_t& value) {
    size_t start = pos_;
    value = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      unsigned digit = unsigned(text_[pos_] - '0');
      // Tests before multiplying, so value can neither pass max nor wrap. With max 255 and value
      // 25, the digit 5 passes because (255 - 5) / 10 is 25, while 6 gives 24 and is refused.
      // Testing digit > max first keeps the subtraction from going below zero.
      if (digit > max || value > (max - digit) / 10) return false;
      value = value * 10 + digit;
      ++pos_;
    }
    // "0" alone, never "007": one spelling for each number keeps the form canonical.
    return pos_ > start && !(text_[start] == '0' && pos_ - start > 1);
  }

  bool Int(int max, int& value) {
    uint64_t v = 0;
    if (!Number(uint64_t(max), v)) return false;
    value = int(v);
    return true;
  }

  bool Flag(bool& value) {
    if (Literal("0")) value = false;
    else if (Literal("1")) value = true;
    else return false;
    return true;
  }

  bool String(std::string& value) {
    uint64_t length = 0;
    // The count is compared with the bytes left because substr would silently shorten a string
    // that runs past the end. Subtracting, rather than adding length to pos_, leaves nothing to
    // overflow.
    if (!Number(kFaceCacheMaxString, length) || !Literal(":") || text_.size() - pos_ < length) return false;
    value.assign(text_.substr(pos_, length));
    pos_ += length;
    // fontconfig and the kernel take C strings: a NUL inside could only be a forgery.
    return value.find('\0') == std::string::npos;
  }

  bool State(PathState& s) {
    s.exists = true;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    return Number(kMax, s.inode) && Literal(" ") && Number(kMax, s.size) && Literal(" ") &&
           Number(kMax, s.modifiedNs) && Literal(" ") && Number(kMax, s.changedNs);
  }

  bool AtEnd() const { return pos_ == text_.size(); }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Reads one answer line into q and a, which must come in freshly constructed: a "none" line
// returns without touching a, so found stays false and the rest keeps its defaults.
bool ReadAnswer(Reader& r, FaceQuery& q, FaceAnswer& a) {
  if (r.Literal("find ")) q.anySans = false;
  else if (r.Literal("sans ")) q.anySans = true;
  else return false;
  if (!r.Int(0xFFFF, q.em) || q.em < 1 || !r.Literal(" ") || !r.Flag(q.bold) || !r.Literal(" ") ||
      !r.Flag(q.italic) || !r.Literal(" ") || !r.String(q.family) || !r.Literal(" "))
    return false;
  // FormatFaceCache writes an empty family for a sans query, so a name here could not be written
  // back as the same text.
  if (q.anySans && !q.family.empty()) return false;
  if (r.Literal("none\n")) return true;
  a.found = true;
  return r.Literal("face ") && r.Int(std::numeric_limits<int>::max(), a.index) && r.Literal(" ") &&
         r.Flag(a.embolden) && r.Literal(" ") && r.Flag(a.oblique) && r.Literal(" ") && r.State(a.file) &&
         r.Literal(" ") && r.String(a.path) && !a.path.empty() && r.Literal("\n");
}

}  // namespace

// Refuses what ParseFaceCache would reject or could not give back unchanged. The total size is not
// tested here, so a cache that passes can still format to more than kFaceCacheMaxBytes and be
// refused on reading.
bool FaceCacheFitsLimits(const FaceCache& cache) {
  if (!Storable(cache.context) || cache.proof.size() > kFaceCacheMaxProof ||
      cache.answers.size() > kFaceCacheMaxAnswers)
    return false;
  for (const PathStamp& p : cache.proof)
    if (p.path.empty() || !Storable(p.path)) return false;
  for (const auto& [q, a] : cache.answers) {
    if (q.em < 1 || q.em > 0xFFFF || !Storable(q.family) || (q.anySans && !q.family.empty())) return false;
    // The file state is written without its exists flag and read back as true, so a found answer
    // must have it set. A negative index would turn into a huge number in the cast to uint64_t.
    if (a.found && (a.path.empty() || !Storable(a.path) || !a.file.exists || a.index < 0)) return false;
  }
  return true;
}

// Writes the cache without checking it; FaceCacheFitsLimits tells whether the result can be read
// back. The answers come out in the map's key order, which the parser insists on.
std::string FormatFaceCache(const FaceCache& cache) {
  std::string out(kSignature);
  // A rough guess to spare reallocations; the string still grows if the paths are longer.
  out.reserve(4096 + cache.proof.size() * 96 + cache.answers.size() * 160);
  out += "context ";
  PutString(out, cache.context);
  out += "\nproof ";
  PutNumber(out, cache.proof.size());
  out += '\n';
  for (const PathStamp& p : cache.proof) {
    if (p.state.exists) {
      out += "+ ";
      PutState(out, p.state);
      out += ' ';
    } else {
      out += "- ";
    }
    PutString(out, p.path);
    out += '\n';
  }
  out += "answers ";
  PutNumber(out, cache.answers.size());
  out += '\n';
  for (const auto& [q, a] : cache.answers) {
    out += q.anySans ? "sans " : "find ";
    PutNumber(out, uint64_t(q.em));
    out += q.bold ? " 1 " : " 0 ";
    out += q.italic ? "1 " : "0 ";
    // An empty string still takes its place in the line, as "0:", so the fields that follow stay
    // where the reader expects them.
    PutString(out, q.anySans ? std::string() : q.family);
    if (!a.found) {
      out += " none\n";
      continue;
    }
    out += " face ";
    PutNumber(out, uint64_t(a.index));
    out += a.embolden ? " 1 " : " 0 ";
    out += a.oblique ? "1 " : "0 ";
    PutState(out, a.file);
    out += ' ';
    PutString(out, a.path);
    out += '\n';
  }
  out += "end\n";
  return out;
}

std::optional<FaceCache> ParseFaceCache(std::string_view text) {
  if (text.size() > kFaceCacheMaxBytes) return std::nullopt;
  Reader r(text);
  FaceCache cache;
  uint64_t count = 0;
  // The checks run left to right and stop at the first failure, so their order is the file's
  // layout. The signature includes its newline, so a version number that merely begins with 1 does
  // not match.
  if (!r.Literal(kSignature) || !r.Literal("context ") || !r.String(cache.context) || !r.Literal("\nproof ") ||
      !r.Number(kFaceCacheMaxProof, count) || !r.Literal("\n"))
    return std::nullopt;
  // Number has already held count to kFaceCacheMaxProof, so a damaged count cannot ask for a huge
  // allocation.
  cache.proof.resize(size_t(count));
  for (PathStamp& p : cache.proof) {
    if (r.Literal("+ ")) {
      if (!r.State(p.state) || !r.Literal(" ")) return std::nullopt;
    } else if (!r.Literal("- ")) {
      return std::nullopt;
    }
    if (!r.String(p.path) || p.path.empty() || !r.Literal("\n")) return std::nullopt;
  }
  if (!r.Literal("answers ") || !r.Number(kFaceCacheMaxAnswers, count) || !r.Literal("\n")) return std::nullopt;
  for (uint64_t i = 0; i < count; ++i) {
    FaceQuery q;
    FaceAnswer a;
    if (!ReadAnswer(r, q, a)) return std::nullopt;
    // In order and each once, as the writer puts them.
    if (!cache.answers.empty() && !(cache.answers.rbegin()->first < q)) return std::nullopt;
    // The check above made q greater than the last key, so the end is the exact place for it and
    // the insertion needs no search.
    cache.answers.emplace_hint(cache.answers.end(), std::move(q), std::move(a));
  }
  // Bytes after the closing line are refused as well, since formatting the result would not
  // reproduce them.
  if (!r.Literal("end\n") || !r.AtEnd()) return std::nullopt;
  return cache;
}

}  // namespace gui
