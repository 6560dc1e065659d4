/*
 * Hands the rate and a stereo flag to the opener of the chosen format, and gives the format and
 * edition texts that tests show.
 */
#include "tests/editions/edition_instance.h"

namespace zemtest {

std::unique_ptr<EditionInstance> openClap(double rate, bool stereo);
#if ZEM_HOSTS_LV2
std::unique_ptr<EditionInstance> openLv2(double rate, bool stereo);
#endif

const char* formatName(Format format) {
  if (format == Format::kVst3) return "VST3";
  return format == Format::kClap ? "CLAP" : "LV2";
}

const char* editionSuffix(Edition edition) {
  return edition == Edition::kStereo ? "_stereo" : "";
}

std::unique_ptr<EditionInstance> openEdition(Format format, double rate, Edition edition) {
  const bool stereo = edition == Edition::kStereo;
#if ZEM_HOSTS_LV2
  if (format == Format::kLv2) return openLv2(rate, stereo);
#endif
  // kVst3 ends here as null, and so does kLv2 where ZEM_HOSTS_LV2 is off.
  return format == Format::kClap ? openClap(rate, stereo) : nullptr;
}

}  // namespace zemtest
