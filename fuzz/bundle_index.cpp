// A bundle's index ("bundle.json"), inside a well-formed archive with two entries.
#include <zip.h>

#include "FuzzSupport.h"
#include "engine/assets/BundleFormat.h"

namespace {
// The archive bytes for one index text.
std::string archiveWith(const std::string& index) {
  // Archive errors go into err or into return codes that are not tested here; if the finished
  // source cannot be opened, the result is an empty string.
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  // zip_close drops the archive's own reference to the source, so this extra one keeps the written
  // bytes readable until zip_source_free.
  zip_source_keep(src);
  // The last argument 0 leaves the buffer owned by the caller, so index has to outlive zip_close,
  // which is when its bytes are read.
  zip_file_add(z, "bundle.json", zip_source_buffer(z, index.data(), index.size(), 0), 0);
  static const char kEntry[] = "{\"kind\":\"data\",\"data\":1}";
  zip_file_add(z, "e", zip_source_buffer(z, kEntry, sizeof kEntry - 1, 0), 0);
  zip_file_add(z, "scenes/s.json", zip_source_buffer(z, kEntry, sizeof kEntry - 1, 0), 0);
  zip_close(z);
  std::string out;
  zip_stat_t st;
  if (zip_source_stat(src, &st) == 0 && zip_source_open(src) == 0) {
    out.resize(st.size);
    zip_source_read(src, out.data(), st.size);
    zip_source_close(src);
  }
  zip_source_free(src);
  zip_error_fini(&err);
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::init();
  std::string error;
  engine::parseBundle(archiveWith(fuzz_support::text(data, size)), &error);
  return 0;
}
