#include "tests/editions/edition_instance.h"

namespace zemtest {

std::unique_ptr<EditionInstance> openClap(double rate);
std::unique_ptr<EditionInstance> openLv2(double rate);

const char* formatName(Format format) {
  return format == Format::kClap ? "CLAP" : "LV2";
}

std::unique_ptr<EditionInstance> openEdition(Format format, double rate) {
  return format == Format::kClap ? openClap(rate) : openLv2(rate);
}

}  // namespace zemtest
