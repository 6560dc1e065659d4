// The project's CLAP host itself, as the hosts built on it rely on it: the event list hands
// over any event byte for byte, the host record answers the plug-in with the extensions it
// was given and nothing else, and a module or plug-in it cannot open is an error that says
// why.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/clap/clap_plugin.h"
#include "tests/support/case_name.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

const claphost::ClapModule& module() {
  static const claphost::ClapModule m(ZEM_CLAP_PATH);
  return m;
}

// An event of the caller's own making, its size whatever the header says.
struct RawEvent {
  const char* name;
  std::uint32_t size;  // in the header
  std::uint16_t type;
};

TEST(ClapEventList, HandsOverEveryEventByteForByteInOrder) {
  const RawEvent kEvents[] = {
      {"header alone", sizeof(clap_event_header_t), CLAP_EVENT_PARAM_VALUE},
      {"odd length", sizeof(clap_event_header_t) + 13, CLAP_EVENT_PARAM_MOD},
      {"longer than any core event", 1000, CLAP_EVENT_TRANSPORT},
      {"unknown type", sizeof(clap_event_param_value_t), 0xffff},
  };
  claphost::EventList list;
  std::vector<std::vector<unsigned char>> sent;
  std::uint32_t time = 0;
  for (const RawEvent& e : kEvents) {
    std::vector<unsigned char> bytes(e.size);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    const clap_event_header_t header{e.size, time++, CLAP_CORE_EVENT_SPACE_ID, e.type, 0};
    std::memcpy(bytes.data(), &header, sizeof header);
    // The list copies header.size bytes from the header on, as from an event in memory.
    std::vector<std::uint64_t> storage((bytes.size() + 7) / 8);
    std::memcpy(storage.data(), bytes.data(), bytes.size());
    list.add(*reinterpret_cast<const clap_event_header_t*>(storage.data()));
    sent.push_back(bytes);
  }
  list.addParameterValue(7, 0.25, 3);

  const clap_input_events_t* in = list.list();
  ASSERT_EQ(in->size(in), std::size(kEvents) + 1);
  for (std::uint32_t i = 0; i < std::size(kEvents); ++i) {
    const clap_event_header_t* got = in->get(in, i);
    ASSERT_NE(got, nullptr) << kEvents[i].name;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(got) % alignof(std::uint64_t), 0U)
        << kEvents[i].name;
    EXPECT_EQ(std::memcmp(got, sent[i].data(), sent[i].size()), 0) << kEvents[i].name;
  }
  const auto* value =
      reinterpret_cast<const clap_event_param_value_t*>(in->get(in, std::size(kEvents)));
  EXPECT_EQ(value->header.type, CLAP_EVENT_PARAM_VALUE);
  EXPECT_EQ(value->header.size, sizeof(clap_event_param_value_t));
  EXPECT_EQ(value->header.time, 3U);
  EXPECT_EQ(value->param_id, 7U);
  EXPECT_EQ(value->value, 0.25);
  EXPECT_EQ(value->note_id, -1);

  // Past the end there is nothing, however far.
  EXPECT_EQ(in->get(in, std::size(kEvents) + 1), nullptr);
  EXPECT_EQ(in->get(in, UINT32_MAX), nullptr);
  list.clear();
  EXPECT_EQ(in->size(in), 0U);
  EXPECT_EQ(in->get(in, 0), nullptr);
}

TEST(ClapHost, AnswersThePluginWithTheExtensionsItWasGiven) {
  static const int kTimerSupport = 0;
  static const int kGui = 0;
  claphost::ClapPlugin plugin(module(), 0, "zem tests",
                              {{"clap.timer-support", &kTimerSupport}, {"clap.gui", &kGui}});
  const clap_host_t* host = plugin.host();
  EXPECT_EQ(claphost::ClapPlugin::of(host), &plugin);
  EXPECT_STREQ(host->name, "zem tests");
  EXPECT_EQ(host->get_extension(host, "clap.timer-support"), &kTimerSupport);
  EXPECT_EQ(host->get_extension(host, "clap.gui"), &kGui);
  EXPECT_EQ(host->get_extension(host, "clap.gui.extra"), nullptr);
  EXPECT_EQ(host->get_extension(host, "clap.log"), nullptr);
  EXPECT_EQ(host->get_extension(host, nullptr), nullptr);
  // The requests reach nothing here, from any thread.
  host->request_process(host);
  host->request_callback(host);
  host->request_restart(host);
}

TEST(ClapHost, OffersNoExtensionUnlessGivenOne) {
  claphost::ClapPlugin plugin(module());
  const clap_host_t* host = plugin.host();
  EXPECT_EQ(host->get_extension(host, "clap.timer-support"), nullptr);
  EXPECT_NE(plugin.params(), nullptr);
  EXPECT_NE(plugin.state(), nullptr);
  EXPECT_EQ(plugin.extension("clap.no-such-extension"), nullptr);
  EXPECT_FALSE(plugin.parameterId("NoSuchParameter").has_value());
  EXPECT_TRUE(plugin.parameterId("Fres").has_value());
}

struct OpeningCase {
  const char* name;
  const char* path;
  std::uint32_t index;
  const char* saying;  // part of the error
};

class ClapHostRefuses : public ::testing::TestWithParam<OpeningCase> {};

TEST_P(ClapHostRefuses, SayingWhy) {
  const OpeningCase& c = GetParam();
  const claphost::ClapModule m(c.path);
  try {
    claphost::ClapPlugin plugin(m, c.index);
    ADD_FAILURE() << "the host opened a plug-in";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(c.saying), std::string::npos) << error.what();
  }
}

const OpeningCase kOpeningCases[] = {
    {"NoModule", "no-such-folder/ZEM.clap", 0, "cannot load"},
    {"PluginBeyondTheFactory", ZEM_CLAP_PATH, 1, "describes no plug-in number 1"},
    {"LastIndex", ZEM_CLAP_PATH, UINT32_MAX, "describes no plug-in number 4294967295"},
};
INSTANTIATE_TEST_SUITE_P(Openings, ClapHostRefuses, ::testing::ValuesIn(kOpeningCases),
                         zemtest::caseName);

}  // namespace
