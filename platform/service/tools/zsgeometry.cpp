// zsgeometry: imports one geometry file for the geometry reader
// (service/rgeoreader.h starts it; the conversation is in src/rgeowire.h).
// The import library can crash or loop for ever on a hostile file, so it
// runs here, in a process of its own with its address space and processor
// time bounded as the reader asks, and hands back only the meshes and where
// the node tree places them; the reader builds the program's meshes from
// those. Every file the library opens is asked of the reader, which alone
// decides what may be read.
//
// Not built with the sanitizers: their shadow memory takes terabytes of
// address space, which the memory bound would refuse.
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/rhelperprocess.h"
#include "rgeowire.h"

namespace {

namespace W = rGeoWire;

// The reader went away or answered nonsense: nothing left to do.
[[noreturn]] void Gone() { _exit(2); }

// An import-library stream over bytes in memory.
class MemoryStream : public Assimp::IOStream {
public:
  explicit MemoryStream(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
  size_t Read(void* buffer, size_t size, size_t count) override {
    if (size == 0 || count == 0 || pos_ >= bytes_->size()) return 0;
    const size_t items = std::min(count, (bytes_->size() - pos_) / size);
    std::memcpy(buffer, bytes_->data() + pos_, items * size);
    pos_ += items * size;
    return items;
  }
  size_t Write(const void*, size_t, size_t) override { return 0; }
  aiReturn Seek(size_t offset, aiOrigin origin) override {
    size_t base = origin == aiOrigin_SET ? 0 : origin == aiOrigin_CUR ? pos_ : bytes_->size();
    if (origin == aiOrigin_END) {
      if (offset > base) return aiReturn_FAILURE;
      pos_ = base - offset;
      return aiReturn_SUCCESS;
    }
    if (offset > bytes_->size() - base) return aiReturn_FAILURE;
    pos_ = base + offset;
    return aiReturn_SUCCESS;
  }
  size_t Tell() const override { return pos_; }
  size_t FileSize() const override { return bytes_->size(); }
  void Flush() override {}

private:
  std::shared_ptr<const std::string> bytes_;
  size_t pos_ = 0;
};

// The file under its bare name; every other file the reader's answer, asked
// once by each name.
class AskingFileSystem : public Assimp::IOSystem {
public:
  AskingFileSystem(std::string name, std::shared_ptr<const std::string> bytes)
      : name_(std::move(name)), bytes_(std::move(bytes)) {}
  bool Exists(const char* file) const override { return const_cast<AskingFileSystem*>(this)->Find(file) != nullptr; }
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char* file, const char* mode) override {
    if (!mode || std::strchr(mode, 'w') || std::strchr(mode, 'a')) return nullptr;  // never writes
    auto bytes = Find(file);
    return bytes ? new MemoryStream(std::move(bytes)) : nullptr;
  }
  void Close(Assimp::IOStream* s) override { delete s; }
  bool ComparePaths(const char* a, const char* b) const override { return W::CleanName(a) == W::CleanName(b); }

private:
  std::shared_ptr<const std::string> Find(const char* file) {
    const std::string f = W::CleanName(file);
    if (f == name_) return bytes_;
    if (auto it = asked_.find(f); it != asked_.end()) return it->second;
    W::Writer question;
    question.Put('F');
    question.PutText(f);
    if (!rHelperSide::Send(question.Bytes())) Gone();
    std::string answer;
    if (!rHelperSide::Receive(&answer, W::kMaxRequest)) Gone();
    W::Reader in(answer);
    std::uint8_t found = 0;
    std::string bytes;
    if (!in.Get(&found) || !in.GetText(&bytes)) Gone();
    std::shared_ptr<const std::string> kept = found ? std::make_shared<const std::string>(std::move(bytes)) : nullptr;
    asked_[f] = kept;
    return kept;
  }

  std::string name_;
  std::shared_ptr<const std::string> bytes_;
  std::map<std::string, std::shared_ptr<const std::string>> asked_;
};

// kind: 'R' the library's reason, or one the reader words itself ('N' no
// reader, 'L' a scene too large to hand back).
void Refused(char kind, const std::string& reason = std::string()) {
  W::Writer out;
  out.Put(kind);
  out.PutText(reason);
  if (!rHelperSide::Send(out.Bytes())) Gone();
}

// The meshes as they are, then each placement of one in the node tree (in
// the order of the tree, each node's meshes before its children's).
void SendScene(const aiScene& scene) {
  W::Writer out;
  out.Put('S');
  out.Put(std::uint32_t(scene.mMeshes ? scene.mNumMeshes : 0));
  for (unsigned i = 0; scene.mMeshes && i < scene.mNumMeshes; ++i) {
    const aiMesh* m = scene.mMeshes[i];
    out.Put(std::uint8_t(m != nullptr));
    if (!m) continue;
    out.PutText(m->mName.C_Str());
    const std::uint32_t points = m->mVertices ? m->mNumVertices : 0;
    const bool uv = points > 0 && m->HasTextureCoords(0);
    out.Put(points);
    out.Put(std::uint8_t(uv));
    out.PutRaw(m->mVertices, sizeof(aiVector3D) * points);
    if (uv) out.PutRaw(m->mTextureCoords[0], sizeof(aiVector3D) * points);
    const std::uint32_t faces = m->mFaces ? m->mNumFaces : 0;
    out.Put(faces);
    for (std::uint32_t f = 0; f < faces; ++f) {
      const aiFace& face = m->mFaces[f];
      const std::uint32_t corners = face.mIndices ? face.mNumIndices : 0;
      out.Put(corners);
      out.PutRaw(face.mIndices, sizeof(unsigned) * corners);
    }
  }
  struct Item {
    const aiNode* node;
    aiMatrix4x4 placement;
  };
  // Iterative, so that a deep tree cannot exhaust the stack; a tree whose
  // nodes lead back to each other ends at the helper's memory or processor
  // bound like any other endless import.
  std::vector<Item> stack;
  if (scene.mRootNode) stack.push_back({scene.mRootNode, scene.mRootNode->mTransformation});
  W::Writer placements;
  std::uint64_t count = 0;
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    for (unsigned i = 0; item.node->mMeshes && i < item.node->mNumMeshes; ++i) {
      placements.Put(std::uint32_t(item.node->mMeshes[i]));
      placements.Put(item.placement);
      ++count;
    }
    for (unsigned i = item.node->mChildren ? item.node->mNumChildren : 0; i-- > 0;)
      if (const aiNode* child = item.node->mChildren[i]) stack.push_back({child, item.placement * child->mTransformation});
  }
  out.Put(count);
  out.PutRaw(placements.Bytes().data(), placements.Bytes().size());
  if (out.Bytes().size() > W::kMaxRequest) return Refused('L');
  if (!rHelperSide::Send(out.Bytes())) Gone();
}

}  // namespace

int main() {
  // One arena: each thread's own would take address space the bound counts.
  mallopt(M_ARENA_MAX, 1);
  signal(SIGPIPE, SIG_IGN);
  std::set_new_handler([] { _exit(W::kExitTooLarge); });

  std::string request;
  if (!rHelperSide::Receive(&request, W::kMaxRequest)) return 2;
  std::uint32_t version = 0;
  std::int64_t growth = 0, seconds = 0;
  std::string name;
  auto bytes = std::make_shared<std::string>();
  {
    W::Reader in(request);
    if (!in.Get(&version) || version != W::kVersion || !in.Get(&growth) || !in.Get(&seconds) ||
        !in.GetText(&name) || in.Left() != 0)
      return 2;
  }
  if (!rHelperSide::Receive(bytes.get(), W::kMaxRequest)) return 2;

  Assimp::Importer importer;
  rHelperSide::BoundAddressSpace(growth);
  rHelperSide::BoundProcessorTime(seconds);
  importer.SetIOHandler(new AskingFileSystem(name, std::move(bytes)));  // the importer owns it
  const aiScene* scene = nullptr;
  try {
    scene = importer.ReadFile(name, aiProcess_ValidateDataStructure);
  } catch (const std::bad_alloc&) {
    _exit(W::kExitTooLarge);
  } catch (...) {
    scene = nullptr;
  }
  if (!scene) {
    const char* why = importer.GetErrorString();
    if (why && *why)
      Refused('R', why);
    else
      Refused('N');
    return 0;
  }
  SendScene(*scene);
  return 0;
}
