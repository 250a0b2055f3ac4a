// Fuzz target for the code-signature reader: each input is read as an
// executable file, and handed to the blob and code-directory parsers
// directly, so mutations reach them without a valid Mach-O around them.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "codesig/signature.h"
#include "codesig/signer.h"
#include "files/temp_file.h"

namespace {

// Never destroyed, so the exit handler that removes it can still read it.
const std::string& WorkDir() {
  static const std::string& dir = *[] {
    const char* base = std::getenv("TMPDIR");
    auto* tmpl = new std::string(std::string(base && *base ? base : "/tmp") +
                                 "/codesig-fuzz-XXXXXX");
    if (::mkdtemp(tmpl->data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(WorkDir(), ec);
    });
    return tmpl;
  }();
  return dir;
}

void Put(const std::string& path, const std::uint8_t* data, std::size_t size) {
  ::unlink(path.c_str());
  int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  if (!brevane::files::WriteFd(fd, data, size)) std::abort();
  ::close(fd);
}

// A signer's texts must lie inside the input they were read from.
void Check(const brevane::Result<brevane::codesig::Signer>& s,
           std::size_t size) {
  if (s && (s->Identifier.empty() || s->Identifier.size() >= size ||
            s->Team.size() >= size)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace brevane::codesig;
  const std::string path = WorkDir() + "/exe";
  Put(path, data, size);
  Check(ReadSigner(path), size);
  const Bytes bytes(data, size);
  Check(ParseSignature(bytes), size);
  Check(ParseCodeDirectory(bytes), size);
  return 0;
}
