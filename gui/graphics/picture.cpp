#include <utility>

#include "gui/base/exceptions.h"
#include "gui/classes/bytereader.h"
#include "gui/graphics/graphic.h"

namespace PictureKinds {
namespace {
struct Kind {
  std::string className;
  std::string extension;
  std::string description;
  TGraphicFactory factory;
};

std::vector<Kind>& Kinds() {
  static std::vector<Kind> kinds;
  return kinds;
}
}  // namespace

void Register(const std::string& className, const std::string& extension,
              const std::string& description, TGraphicFactory factory) {
  Kinds().push_back({className, extension, description, std::move(factory)});
}

void Unregister(const std::string& className) {
  std::erase_if(Kinds(), [&](const Kind& k) { return k.className == className; });
}

// Searching backwards lets a kind registered later take over a name from an earlier one.
const TGraphicFactory* Find(const std::string& className) {
  auto& kinds = Kinds();
  for (auto it = kinds.rbegin(); it != kinds.rend(); ++it)
    if (it->className == className) return &it->factory;
  return nullptr;
}

size_t Count() { return Kinds().size(); }
}  // namespace PictureKinds

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
  graphic_ = std::move(graphic);
  if (graphic_) graphic_->OnChange = [this] { Changed(); };
  Changed();
}

void TPicture::ReadData(const uint8_t* data, size_t size) {
  TByteReader reader(data, size);
  size_t nameLength = reader.ReadByte();
  // The writer never stores an empty name or one longer than 63 bytes; anything else means the
  // record is not one of ours, and reading on would take JPEG bytes for a class name.
  if (nameLength < 1 || nameLength > 63) throw EReadError("Invalid picture record");
  std::string className = reader.ReadBytes(nameLength);

  std::unique_ptr<TGraphic> graphic;
  if (const TGraphicFactory* factory = PictureKinds::Find(className)) {
    graphic = (*factory)();
    graphic->TraceName = TraceName;
    // A failing read leaves the current picture as it was; unique_ptr drops the new one.
    graphic->ReadData(reader);
  }
  SetGraphic(std::move(graphic));
}

void TPicture::Changed() {
  if (OnChange) OnChange();
}
