// The instrumentation manifest beside the code against the descriptors and payloads that the
// library really writes, so that the two cannot drift apart.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "events.h"
#include "reclaimer32.h"
#include "registry_fixture.h"

using namespace reclaimer;
using recording::g_Edge;

namespace {

struct Element {
  std::string tag;
  std::map<std::string, std::string> attrs;
  std::string parentTemplate;  // the tid of the template that encloses it, if any
};

// Every start tag of the file, in order, comments removed. Enough for a manifest.
std::vector<Element> ReadElements(const char *lpszPath) {
  std::ifstream in(lpszPath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string xml = std::regex_replace(text.str(), std::regex("<!--[\\s\\S]*?-->"), "");
  std::vector<Element> elements;
  std::string openTemplate;
  std::regex tagPattern("<(/?)([\\w:]+)([^>]*)>");
  std::regex attrPattern("([\\w:]+)=\"([^\"]*)\"");
  for (std::sregex_iterator it(xml.begin(), xml.end(), tagPattern), end; it != end; ++it) {
    std::string tag = (*it)[2];
    if ((*it)[1] == "/") {
      if (tag == "template") openTemplate.clear();
      continue;
    }
    Element e{tag, {}, openTemplate};
    std::string attrs = (*it)[3];
    for (std::sregex_iterator a(attrs.begin(), attrs.end(), attrPattern); a != end; ++a)
      e.attrs[(*a)[1]] = (*a)[2];
    if (tag == "template") openTemplate = e.attrs["tid"];
    elements.push_back(e);
  }
  return elements;
}

// What the manifest says of one event, resolved to descriptor values.
struct ManifestEvent {
  EVENT_DESCRIPTOR Descriptor = {};
  std::vector<std::string> Fields;  // inTypes of its template, in order
  bool bHasTemplate = false;
};

class Manifest {
 public:
  explicit Manifest(const char *lpszPath) {
    std::vector<Element> elements = ReadElements(lpszPath);
    std::map<std::string, std::pair<UCHAR, int>> channels;  // chid -> value, position
    std::map<std::string, USHORT> tasks;
    std::map<std::string, UCHAR> opcodes = {{"win:Info", 0}, {"win:Start", 1}, {"win:Stop", 2}};
    static const std::map<std::string, UCHAR> levels = {
        {"win:LogAlways", 0}, {"win:Critical", 1}, {"win:Error", 2},
        {"win:Warning", 3},   {"win:Informational", 4}, {"win:Verbose", 5}};
    static const std::map<std::string, UCHAR> legacyLogs = {{"System", 8}, {"Application", 9}, {"Security", 10}};
    std::map<std::string, std::vector<std::string>> templates;
    for (const Element &e : elements) {
      auto attr = [&](const char *name) {
        auto it = e.attrs.find(name);
        return it == e.attrs.end() ? std::string() : it->second;
      };
      if (e.tag == "provider") {
        name = attr("name");
        guid = attr("guid");
      } else if (e.tag == "importChannel") {
        int pos = (int)channels.size();
        channels[attr("chid")] = {legacyLogs.count(attr("name")) ? legacyLogs.at(attr("name")) : 0, pos};
      } else if (e.tag == "channel") {
        int pos = (int)channels.size();
        channels[attr("chid")] = {(UCHAR)std::stoul(attr("value")), pos};
      } else if (e.tag == "task") {
        tasks[attr("name")] = (USHORT)std::stoul(attr("value"));
      } else if (e.tag == "opcode") {
        opcodes[attr("name")] = (UCHAR)std::stoul(attr("value"));
      } else if (e.tag == "data" && !e.parentTemplate.empty()) {
        templates[e.parentTemplate].push_back(attr("inType"));
      } else if (e.tag == "event" && !attr("value").empty()) {
        ManifestEvent m;
        m.Descriptor.Id = (USHORT)std::stoul(attr("value"));
        m.Descriptor.Version = (UCHAR)std::stoul(attr("version").empty() ? "0" : attr("version"));
        const auto &channel = channels.at(attr("channel"));
        m.Descriptor.Channel = channel.first;
        m.Descriptor.Keyword = 1ull << (63 - channel.second);  // the channel's keyword
        m.Descriptor.Level = levels.at(attr("level"));
        m.Descriptor.Opcode = opcodes.at(attr("opcode").empty() ? "win:Info" : attr("opcode"));
        m.Descriptor.Task = attr("task").empty() ? 0 : tasks.at(attr("task"));
        m.bHasTemplate = !attr("template").empty();
        if (m.bHasTemplate) m.Fields = templates.at(attr("template"));
        events[attr("symbol")] = m;
      }
    }
  }

  std::string name, guid;
  std::map<std::string, ManifestEvent> events;  // by symbol
};

size_t FieldSize(const std::string &inType) {
  static const std::map<std::string, size_t> sizes = {
      {"win:Pointer", sizeof(void *)}, {"win:Int32", 4}, {"win:UInt32", 4}, {"win:HexInt32", 4},
      {"win:Boolean", 4}, {"win:Int64", 8}, {"win:UInt64", 8}, {"win:HexInt64", 8}};
  auto it = sizes.find(inType);
  return it == sizes.end() ? 0 : it->second;
}

void ExpectSameDescriptor(const EVENT_DESCRIPTOR &fromManifest, const EVENT_DESCRIPTOR &inCode) {
  EXPECT_EQ(fromManifest.Id, inCode.Id);
  EXPECT_EQ(fromManifest.Version, inCode.Version);
  EXPECT_EQ(fromManifest.Channel, inCode.Channel);
  EXPECT_EQ(fromManifest.Level, inCode.Level);
  EXPECT_EQ(fromManifest.Opcode, inCode.Opcode);
  EXPECT_EQ(fromManifest.Task, inCode.Task);
  EXPECT_EQ(fromManifest.Keyword, inCode.Keyword) << std::hex << fromManifest.Keyword;
}

struct CodeEvent {
  const char *lpszSymbol;
  const EVENT_DESCRIPTOR *lpDescriptor;
};
const CodeEvent kCodeEvents[] = {
    {"PtrRegistered", &EventPtrRegistered},
    {"SweepStarted", &EventSweepStarted},
    {"SlotDecision", &EventSlotDecision},
    {"FreeStackGrowFailed", &EventFreeStackGrowFailed},
    {"FreeStackAllocFailed", &EventFreeStackAllocFailed},
    {"HeapFreeFailed", &EventHeapFreeFailed},
    {"LocalFreeFailed", &EventLocalFreeFailed},
    {"GlobalFreeFailed", &EventGlobalFreeFailed},
    {"ClockRanBackwards", &EventClockRanBackwards},
    {"SlotTableGrowFailed", &EventSlotTableGrowFailed},
};

TEST(ManifestFile, NamesTheProviderByItsGuid) {
  Manifest manifest(RECLAIMER_MANIFEST_PATH);
  EXPECT_EQ("Reclaimer32-HeapReaper", manifest.name);
  wchar_t wszGuid[40] = {};
  StringFromGUID2(ProviderGuid, wszGuid, 40);
  std::string guidInCode;
  for (const wchar_t *p = wszGuid; *p; ++p) guidInCode += (char)*p;
  EXPECT_EQ(guidInCode, manifest.guid);
}

TEST(ManifestFile, DescribesEveryDescriptorOfTheCodeAndNoOther) {
  Manifest manifest(RECLAIMER_MANIFEST_PATH);
  EXPECT_EQ(std::size(kCodeEvents), manifest.events.size());
  for (const CodeEvent &c : kCodeEvents) {
    SCOPED_TRACE(c.lpszSymbol);
    auto it = manifest.events.find(c.lpszSymbol);
    ASSERT_NE(manifest.events.end(), it);
    ExpectSameDescriptor(it->second.Descriptor, *c.lpDescriptor);
    if (c.lpDescriptor->Channel == 9) {
      EXPECT_FALSE(it->second.bHasTemplate) << "error events carry no payload";
    }
  }
}

// The payload templates against the items of events really written.
class ManifestPayloads : public fixture::Registry {};

TEST_F(ManifestPayloads, TemplatesMatchTheWrittenItems) {
  Manifest manifest(RECLAIMER_MANIFEST_PATH);
  fixture::EnableAllEvents();
  RegisterAt(fixture::kEpoch, Block(0));
  SweepAt(fixture::kEpoch + 1);
  std::map<USHORT, const recording::WrittenEvent *> written;
  for (const auto &e : g_Edge.Events) written[e.Descriptor.Id] = &e;
  for (const char *lpszSymbol : {"PtrRegistered", "SweepStarted", "SlotDecision"}) {
    SCOPED_TRACE(lpszSymbol);
    const ManifestEvent &m = manifest.events.at(lpszSymbol);
    ASSERT_TRUE(written.count(m.Descriptor.Id));
    const recording::WrittenEvent &e = *written[m.Descriptor.Id];
    ASSERT_EQ(m.Fields.size(), e.Items.size());
    for (size_t i = 0; i < m.Fields.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NE(0u, FieldSize(m.Fields[i])) << "unknown type " << m.Fields[i];
      EXPECT_EQ(FieldSize(m.Fields[i]), e.Items[i].size());
    }
  }
}

}  // namespace
