#include "tests/editions/edition_instance.h"

namespace zemtest {

std::unique_ptr<EditionInstance> openClap(double rate);
#if ZEM_HOSTS_LV2
std::unique_ptr<EditionInstance> openLv2(double rate);
#endif

const char* formatName(Format format) {
  return format == Format::kClap ? "CLAP" : "LV2";
}

std::unique_ptr<EditionInstance> openEdition(Format format, double rate) {
#if ZEM_HOSTS_LV2
  if (format == Format::kLv2) return openLv2(rate);
#endif
  return format == Format::kClap ? openClap(rate) : nullptr;
}

}  // namespace zemtest
