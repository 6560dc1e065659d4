// The project's VST3 host itself, as the tests and benchmarks built on it rely on it: the
// parameter changes keep each parameter's points in order and refuse what is beyond their
// room, the memory stream stays within its bytes, the host application's messages carry
// their attributes back as they were set, and a plug-in is made and connected as the
// editions need it, with a controller of its own class or one object for both.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/vst3/vst3_plugin.h"
#include "params/edition_parameters.h"

namespace {

using vst3host::kOk;
using vst3host::MemoryStream;
using vst3host::ParameterChanges;
using vst3host::tableOf;

// The tests call a list as a plug-in would, through the function table behind its interface
// pointer. The table's functions take that same pointer as their first argument, which is why
// every call below passes the list again.
const v3_param_changes& changesOf(ParameterChanges& c) {
  return tableOf<v3_param_changes_cpp>(c.list()).changes;
}
const v3_param_value_queue& queueOf(v3_param_value_queue** q) {
  return tableOf<v3_param_value_queue_cpp>(q).queue;
}

TEST(Vst3ParameterChanges, KeepEachParametersPointsInOrderAndRefuseWhatIsBeyondTheirRoom) {
  // Room for two parameters with three points each. Parameters 7 and 9 take both places, so 11 is
  // refused, while the second point for 7 joins its existing queue and needs no new place.
  ParameterChanges changes(2, 3);
  EXPECT_TRUE(changes.add(7, 0.25, 0));
  EXPECT_TRUE(changes.add(9, 0.5, 4));
  EXPECT_TRUE(changes.add(7, 0.75, 10));
  EXPECT_FALSE(changes.add(11, 1.0)) << "a third parameter in room for two";
  const v3_param_changes& c = changesOf(changes);
  ASSERT_EQ(c.get_param_count(changes.list()), 2);
  v3_param_value_queue** first = c.get_param_data(changes.list(), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(queueOf(first).get_param_id(first), 7U);
  ASSERT_EQ(queueOf(first).get_point_count(first), 2);
  // Start values that differ from the expected results, so an output left unwritten fails the
  // checks below.
  int32_t offset = -1;
  double value = -1.0;
  ASSERT_EQ(queueOf(first).get_point(first, 1, &offset, &value), kOk);
  EXPECT_EQ(offset, 10);
  EXPECT_EQ(value, 0.75);
  // With two points the valid indices are 0 and 1; 2 and -1 are the nearest ones outside at either
  // end.
  EXPECT_NE(queueOf(first).get_point(first, 2, &offset, &value), kOk);
  EXPECT_NE(queueOf(first).get_point(first, -1, &offset, &value), kOk);
  EXPECT_EQ(c.get_param_data(changes.list(), 2), nullptr);
  EXPECT_EQ(c.get_param_data(changes.list(), -1), nullptr);

  // The plug-in's side: a queue of a parameter already listed, and points up to its room.
  v3_param_id id = 9;
  int32_t index = -1;
  v3_param_value_queue** second = c.add_param_data(changes.list(), &id, &index);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(index, 1);
  // This queue already holds the host's point at offset 4, so two more fill its three places and
  // the next one is refused.
  EXPECT_EQ(queueOf(second).add_point(second, 8, 0.125, &index), kOk);
  EXPECT_EQ(queueOf(second).add_point(second, 9, 0.375, &index), kOk);
  EXPECT_NE(queueOf(second).add_point(second, 10, 0.625, &index), kOk);
  // Parameter 12 is not listed and both places are taken, so there is no queue to hand out.
  id = 12;
  EXPECT_EQ(c.add_param_data(changes.list(), &id, &index), nullptr);
  // The last accepted point counts: 0.375, not the refused 0.625.
  EXPECT_EQ(changes.lastValue(9), 0.375);
  EXPECT_FALSE(changes.lastValue(12).has_value());

  // Clearing must free the places as well as empty the list: 11 and 12 were both refused above and
  // now fit.
  changes.clear();
  EXPECT_EQ(c.get_param_count(changes.list()), 0);
  EXPECT_TRUE(changes.add(11, 1.0));
  EXPECT_TRUE(changes.add(12, 0.0));
}

TEST(Vst3ParameterChanges, ARefusingListTakesTheHostsChangesButNoQueueOfThePlugins) {
  // There is room for four, so the refusal below comes from the third argument and not from a full
  // list.
  ParameterChanges refusing(4, 4, false);
  v3_param_id id = 3;
  int32_t index = -1;
  EXPECT_EQ(changesOf(refusing).add_param_data(refusing.list(), &id, &index), nullptr);
  EXPECT_TRUE(refusing.add(3, 0.5));
  // A count of 1 also shows that the refused call left no entry behind.
  EXPECT_EQ(refusing.count(), 1);
}

TEST(Vst3MemoryStream, SeeksAndReadsWithinItsBytesOnly) {
  MemoryStream s(std::string("abcdef"));
  const v3_bstream& b = tableOf<vst3host::StreamTable>(s.stream()).stream;
  int64_t at = -1;
  // Two back from the end of six bytes is position 4, which leaves "ef" to read.
  EXPECT_EQ(b.seek(s.stream(), -2, V3_SEEK_END, &at), kOk);
  EXPECT_EQ(at, 4);
  char bytes[8] = {};
  int32_t done = -1;
  // Asking for more than is left is no error: the read succeeds and the count tells how much
  // arrived, down to 0 at the end.
  EXPECT_EQ(b.read(s.stream(), bytes, 8, &done), kOk);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(std::string(bytes, 2), "ef");
  EXPECT_EQ(b.read(s.stream(), bytes, 8, &done), kOk);
  EXPECT_EQ(done, 0);
  // The position is 6 here, so these aim at 7, -1, 7 and -1, each just outside the bytes; the last
  // has a valid offset but a mode that does not exist.
  for (const auto& [position, mode] : std::vector<std::pair<int64_t, int32_t>>{
           {7, V3_SEEK_SET}, {-1, V3_SEEK_SET}, {1, V3_SEEK_END}, {-7, V3_SEEK_CUR}, {0, 5}}) {
    EXPECT_NE(b.seek(s.stream(), position, mode, &at), kOk) << position << " from " << mode;
  }
  // A refused seek must leave the position where the reads ended.
  EXPECT_EQ(b.tell(s.stream(), &at), kOk);
  EXPECT_EQ(at, 6);
}

TEST(Vst3HostApplication, MakesMessagesThatCarryTheirAttributesBack) {
  vst3host::HostApplication application("zem tests");
  auto** host = reinterpret_cast<v3_host_application**>(application.context());
  const v3_host_application& app = tableOf<v3_host_application_cpp>(host).app;
  v3_str_128 name{};
  ASSERT_EQ(app.get_name(host, name), kOk);
  EXPECT_EQ(vst3host::textOf(name), "zem tests");

  v3_tuid iid;
  // An array cannot be initialised from another array, so the id is copied byte by byte. The same
  // id then names both the class and the interface asked for.
  std::copy(v3_message_iid, v3_message_iid + sizeof(v3_tuid), iid);
  void* made = nullptr;
  ASSERT_EQ(app.create_instance(host, iid, iid, &made), kOk);
  auto** message = static_cast<v3_message**>(made);
  const v3_message& m = tableOf<v3_message_cpp>(message).msg;
  m.set_message_id(message, "parameter-set");
  EXPECT_STREQ(m.get_message_id(message), "parameter-set");
  v3_attribute_list** list = m.get_attributes(message);
  const v3_attribute_list& a = tableOf<v3_attribute_list_cpp>(list).attrlist;
  EXPECT_EQ(a.set_int(list, "rindex", 12), kOk);
  EXPECT_EQ(a.set_float(list, "value", 0.5), kOk);
  const int16_t text[] = {'k', 'e', 'y', 0};
  EXPECT_EQ(a.set_string(list, "key", text), kOk);
  int64_t whole = 0;
  double number = 0.0;
  EXPECT_EQ(a.get_int(list, "rindex", &whole), kOk);
  EXPECT_EQ(whole, 12);
  EXPECT_EQ(a.get_float(list, "value", &number), kOk);
  EXPECT_EQ(number, 0.5);
  // Attributes keep the type they were set with: 0.5 is not converted to a whole number.
  EXPECT_NE(a.get_int(list, "value", &whole), kOk) << "a number asked for as a whole number";
  EXPECT_NE(a.get_float(list, "missing", &number), kOk);
  // A text is cut to the room it is given, always with its terminating zero.
  int16_t room[3] = {9, 9, 9};
  // The size is in bytes, not characters: 6 bytes hold three 16-bit units, so "key" becomes "ke"
  // and its zero.
  EXPECT_EQ(a.get_string(list, "key", room, sizeof room), kOk);
  EXPECT_EQ(room[0], 'k');
  EXPECT_EQ(room[1], 'e');
  EXPECT_EQ(room[2], 0);
  // The plug-in's reference is the last: the message goes with it (the sanitizers watch).
  tableOf<v3_message_cpp>(message).unref(message);

  v3_tuid unknown{};
  // The pointer still holds the released message's address, so the null check proves that a failed
  // call clears it.
  EXPECT_NE(app.create_instance(host, unknown, unknown, &made), kOk);
  EXPECT_EQ(made, nullptr);
}

TEST(Vst3Module, SaysWhyAFileIsNoModule) {
  try {
    // Loading happens in the constructor, which reports failure by throwing; the message must name
    // the file.
    const vst3host::Vst3Module m("no-such-module.vst3");
    FAIL() << "a missing file loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("no-such-module.vst3"), std::string::npos) << e.what();
  }
}

struct EditionCase {
  const char* name;
  const char* path;
  bool stereo;
  bool separateController;  // an edition with a window has a controller class of its own
};

class Vst3Editions : public testing::TestWithParam<EditionCase> {};

TEST_P(Vst3Editions, ListEveryControlAndReportAndPlay) {
  const EditionCase& c = GetParam();
  // Declared before the plug-in made from it, so it is destroyed after it.
  const vst3host::Vst3Module module(c.path);
  vst3host::Vst3Plugin plugin(module);
  EXPECT_EQ(plugin.separateController(), c.separateController);
  for (std::uint32_t p = 0; p < edition::controlsShown(c.stereo); ++p) {
    const auto id = plugin.parameterId(edition::infoOf(p).name);
    ASSERT_TRUE(id.has_value()) << edition::infoOf(p).name;
  }
  for (const char* report : {"Cutoff now", "Limiter"}) {
    // Stays false when the title is missing too, so one check covers both an unlisted report and a
    // writable one.
    bool listedReadOnly = false;
    for (const vst3host::ParameterInfo& p : plugin.parameters())
      if (p.title == report) listedReadOnly = p.readOnly();
    EXPECT_TRUE(listedReadOnly) << report;
  }
  EXPECT_NE(plugin.programParameter(), nullptr);

  ASSERT_TRUE(plugin.start(64, 48000.0));
  // The outputs start at 9.0, a value the block is not expected to produce from an input of 0.25,
  // so any sample still holding it was never written.
  std::vector<float> in(64, 0.25F), left(64, 9.0F), right(64, 9.0F);
  // Both input channels share one buffer; the mono edition is told of one channel only.
  const float* ins[] = {in.data(), in.data()};
  float* outs[] = {left.data(), right.data()};
  ParameterChanges changes;
  changes.add(*plugin.parameterId("Fres"), 0.5);
  EXPECT_EQ(plugin.process(ins, c.stereo ? 2 : 1, outs, 2, 64, &changes), kOk);
  for (const std::vector<float>* channel : {&left, &right})
    for (float v : *channel) ASSERT_NE(v, 9.0F) << "a sample the plug-in left unwritten";
  // The cutoff reported back through the host's output list.
  EXPECT_TRUE(plugin.outputChanges().lastValue(*plugin.parameterId("Cutoff now")).has_value());
  EXPECT_TRUE(plugin.saveState().has_value());
}

// The case name becomes part of the test's name, so it must be unique and made of characters
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Editions, Vst3Editions,
                         testing::Values(EditionCase{"Mono", ZEM_VST3_PATH, false, true},
                                         EditionCase{"Stereo", ZEM_STEREO_VST3_PATH, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
