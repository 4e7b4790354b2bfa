// The instrumentation manifest beside the code against the descriptors and payloads that the
// library really writes, so that the two cannot drift apart.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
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

// Parses the manifest into a flat list of start tags and checks it against the code. ReadElements
// feeds Manifest, which turns events into descriptors that the tests compare with the linked ones
// and with the items of recorded events. WellFormednessProblems takes the raw text and
// ReferenceProblems the element list; both return the faults they find, and both are tried on
// small broken manifests. The last test compares the provider's file names with the install
// scripts. Manifest resolves names in a single pass, so definitions must come before the events
// that use them.
struct Element {
  std::string tag;
  std::map<std::string, std::string> attrs;
  std::string parentTemplate;  // the tid of the template that encloses it, if any
  std::string parentMap;       // the name of the value or bit map that encloses it, if any
};

// Every start tag of the file, in order, comments removed. Enough for a manifest.
std::vector<Element> ReadElements(const char *lpszPath) {
  // A file that cannot be opened gives empty text here and so an empty list, not an error.
  std::ifstream in(lpszPath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Comments go first, so a commented-out tag yields no element. The class [\s\S] also matches
  // line breaks, and the lazy *? stops at the first closing mark instead of running on to the end
  // of the last comment.
  std::string xml = std::regex_replace(text.str(), std::regex("<!--[\\s\\S]*?-->"), "");
  std::vector<Element> elements;
  std::string openTemplate, openMap;
  // Group 1 is the slash of an end tag, group 2 the name, group 3 the attributes up to the first
  // '>', so attribute values must not contain that character. The XML declaration does not match,
  // because '?' is no name character.
  std::regex tagPattern("<(/?)([\\w:]+)([^>]*)>");
  std::regex attrPattern("([\\w:]+)=\"([^\"]*)\"");
  for (std::sregex_iterator it(xml.begin(), xml.end(), tagPattern), end; it != end; ++it) {
    std::string tag = (*it)[2];
    // End tags make no element; they only end the template or map that later tags would be counted
    // into.
    if ((*it)[1] == "/") {
      if (tag == "template") openTemplate.clear();
      if (tag == "valueMap" || tag == "bitMap") openMap.clear();
      continue;
    }
    // The context is copied before this tag changes it, so a template or map is not recorded as
    // its own parent.
    Element e{tag, {}, openTemplate, openMap};
    std::string attrs = (*it)[3];
    for (std::sregex_iterator a(attrs.begin(), attrs.end(), attrPattern); a != end; ++a)
      e.attrs[(*a)[1]] = (*a)[2];
    if (tag == "template") openTemplate = e.attrs["tid"];
    if (tag == "valueMap" || tag == "bitMap") openMap = e.attrs["name"];
    elements.push_back(e);
  }
  return elements;
}

// What the manifest says of one event, resolved to descriptor values.
struct ManifestEvent {
  // Starts zeroed; the constructor of Manifest fills the seven values that ExpectSameDescriptor
  // compares.
  EVENT_DESCRIPTOR Descriptor = {};
  std::vector<std::string> Fields;  // inTypes of its template, in order
  bool bHasTemplate = false;
};

// Built in one pass over the elements. Channels, levels, opcodes, tasks and templates are looked
// up with at(), which throws on a name not yet read, so a bad or late definition ends the test
// with an exception instead of a wrong descriptor.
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
    // An imported channel has no value read from the manifest, so its number comes from this table
    // by log name; any other name gets 0.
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
        // The position is taken before the subscript below inserts the new key, which would raise
        // the size by one. The first channel gets 0, the second 1.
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
        // Fields are appended in file order, which the payload test relies on when it compares
        // them with the written items one by one.
        templates[e.parentTemplate].push_back(attr("inType"));
      } else if (e.tag == "event" && !attr("value").empty()) {
        ManifestEvent m;
        m.Descriptor.Id = (USHORT)std::stoul(attr("value"));
        // A missing version counts as 0, just as a missing opcode below counts as win:Info and a
        // missing task as 0.
        m.Descriptor.Version = (UCHAR)std::stoul(attr("version").empty() ? "0" : attr("version"));
        const auto &channel = channels.at(attr("channel"));
        m.Descriptor.Channel = channel.first;
        // The top bits stand for channels by order of declaration: position 0 gives
        // 0x8000000000000000, position 1 gives 0x4000000000000000. Reordering the channels in the
        // manifest therefore changes the keywords expected of the code.
        m.Descriptor.Keyword = 1ull << (63 - channel.second);  // the channel's keyword
        m.Descriptor.Level = levels.at(attr("level"));
        m.Descriptor.Opcode = opcodes.at(attr("opcode").empty() ? "win:Info" : attr("opcode"));
        m.Descriptor.Task = attr("task").empty() ? 0 : tasks.at(attr("task"));
        m.bHasTemplate = !attr("template").empty();
        // A template enters the map with its first data field, so an event that names a template
        // without fields makes at() throw.
        if (m.bHasTemplate) m.Fields = templates.at(attr("template"));
        // A repeated symbol replaces the earlier event, which lowers the count that the descriptor
        // test compares.
        events[attr("symbol")] = m;
      }
    }
  }

  std::string name, guid;
  std::map<std::string, ManifestEvent> events;  // by symbol
};

// Bytes that a field of this type takes in a payload, or 0 for a type not in the table. Pointers
// follow the build: 4 bytes in a 32-bit process, 8 in a 64-bit one.
size_t FieldSize(const std::string &inType) {
  static const std::map<std::string, size_t> sizes = {
      {"win:Pointer", sizeof(void *)}, {"win:Int32", 4}, {"win:UInt32", 4}, {"win:HexInt32", 4},
      {"win:Boolean", 4}, {"win:Int64", 8}, {"win:UInt64", 8}, {"win:HexInt64", 8}};
  auto it = sizes.find(inType);
  return it == sizes.end() ? 0 : it->second;
}

// Uses EXPECT throughout, so one run shows all differing members. The keyword is repeated in hex
// because its channel bit is hard to recognise in decimal.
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
// A new descriptor needs a row here as well as an event in the manifest, since the test below
// compares the two counts. The text must equal the event's symbol attribute exactly.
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
  // The text form takes 38 characters with its braces, plus the terminator, so 40 is enough. It
  // has capital hex digits and the comparison is case-sensitive, so the manifest must write its
  // guid in the same way.
  wchar_t wszGuid[40] = {};
  StringFromGUID2(ProviderGuid, wszGuid, 40);
  std::string guidInCode;
  for (const wchar_t *p = wszGuid; *p; ++p) guidInCode += (char)*p;
  EXPECT_EQ(guidInCode, manifest.guid);
}

TEST(ManifestFile, DescribesEveryDescriptorOfTheCodeAndNoOther) {
  Manifest manifest(RECLAIMER_MANIFEST_PATH);
  // Equal counts, together with each distinct symbol of the table being found, mean that the
  // manifest holds no further event.
  EXPECT_EQ(std::size(kCodeEvents), manifest.events.size());
  for (const CodeEvent &c : kCodeEvents) {
    SCOPED_TRACE(c.lpszSymbol);
    auto it = manifest.events.find(c.lpszSymbol);
    // Must be an ASSERT: going on would dereference the end iterator.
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
  // Points into the recorder's vector, so nothing may write another event while the map is in use.
  // Where an id was written more than once, the last event is kept.
  std::map<USHORT, const recording::WrittenEvent *> written;
  for (const auto &e : g_Edge.Events) written[e.Descriptor.Id] = &e;
  for (const char *lpszSymbol : {"PtrRegistered", "SweepStarted", "SlotDecision"}) {
    SCOPED_TRACE(lpszSymbol);
    const ManifestEvent &m = manifest.events.at(lpszSymbol);
    // Checked before the subscript below, which would insert a null pointer for an id that was not
    // written.
    ASSERT_TRUE(written.count(m.Descriptor.Id));
    const recording::WrittenEvent &e = *written[m.Descriptor.Id];
    ASSERT_EQ(m.Fields.size(), e.Items.size());
    for (size_t i = 0; i < m.Fields.size(); ++i) {
      SCOPED_TRACE(i);
      // Without this check an unknown type, size 0, would pass against an item of 0 bytes.
      EXPECT_NE(0u, FieldSize(m.Fields[i])) << "unknown type " << m.Fields[i];
      EXPECT_EQ(FieldSize(m.Fields[i]), e.Items[i].size());
    }
  }
}

// ---- The platform's rules for a manifest, those that hold without its tools ---------------

std::string ReadText(const char *lpszPath) {
  // A path that cannot be opened gives an empty string, which both callers rule out before they
  // look at the content.
  std::ifstream in(lpszPath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Where XML is not well-formed, as far as a manifest can go wrong: one root element, start
// and end tags nested and matching, attributes quoted and not repeated, declaration and
// comments closed, no '<' in a value and no '&' but an entity reference.
std::vector<std::string> WellFormednessProblems(const std::string &xml) {
  std::vector<std::string> problems;
  // Names of the elements still open, innermost last. Start tags push, matching end tags pop, and
  // whatever remains at the end was not closed.
  std::vector<std::string> open;
  int roots = 0;
  static const std::regex entity("&(amp|lt|gt|quot|apos|#[0-9]+|#x[0-9A-Fa-f]+);");
  // Group 1 is the name, group 2 the whole run of attributes, group 3 just the last of them, and
  // group 4 the slash of a self-closing tag.
  static const std::regex startTag("<([A-Za-z_][\\w:.-]*)((\\s+[A-Za-z_][\\w:.-]*\\s*=\\s*\"[^\"<]*\")*)\\s*(/?)>");
  static const std::regex attribute("([A-Za-z_][\\w:.-]*)\\s*=");
  auto checkText = [&](const std::string &text) {
    for (size_t amp = text.find('&'); amp != std::string::npos; amp = text.find('&', amp + 1)) {
      std::smatch m;
      std::string rest = text.substr(amp);
      // The match must begin at this ampersand. A plain search of "AT&T &amp;" would find the
      // later entity and let the loose one through.
      if (!std::regex_search(rest, m, entity, std::regex_constants::match_continuous))
        problems.push_back("a loose '&' in \"" + text.substr(amp, 20) + "\"");
    }
  };
  size_t pos = 0;
  while (pos < xml.size()) {
    size_t lt = xml.find('<', pos);
    // Runs to the next bracket, or to the end of the file when there is none.
    std::string text = xml.substr(pos, (lt == std::string::npos ? xml.size() : lt) - pos);
    checkText(text);
    if (open.empty() && text.find_first_not_of(" \t\r\n") != std::string::npos)
      problems.push_back("text outside the root element");
    // Leaves the loop rather than the function, so the checks for unclosed elements and for the
    // number of roots still run.
    if (lt == std::string::npos) break;
    if (xml.compare(lt, 4, "<!--") == 0) {
      size_t end = xml.find("-->", lt + 4);
      // The comma expression adds the problem and then yields the list. Nothing after an unclosed
      // comment can be read reliably, so the final checks are skipped; the unclosed declaration
      // and end tag below do the same.
      if (end == std::string::npos) return problems.push_back("a comment never closed"), problems;
      if (xml.substr(lt + 4, end - lt - 4).find("--") != std::string::npos) problems.push_back("'--' inside a comment");
      pos = end + 3;
    } else if (xml.compare(lt, 2, "<?") == 0) {
      size_t end = xml.find("?>", lt + 2);
      if (end == std::string::npos) return problems.push_back("a declaration never closed"), problems;
      if (lt != 0 && xml.compare(lt, 5, "<?xml") == 0) problems.push_back("the XML declaration is not first");
      pos = end + 2;
    } else if (xml.compare(lt, 2, "</") == 0) {
      size_t end = xml.find('>', lt);
      if (end == std::string::npos) return problems.push_back("an end tag never closed"), problems;
      std::string name = xml.substr(lt + 2, end - lt - 2);
      // Blanks may follow the name in an end tag. For an all-blank name find_last_not_of gives
      // npos, and adding 1 wraps to 0, so the whole string is erased.
      name.erase(name.find_last_not_of(" \t\r\n") + 1);
      // A mismatch pops nothing. With b open inside a, an end tag for a is reported against b, and
      // both a and b are then reported as unclosed too, which is why the samples look for a
      // substring.
      if (open.empty() || open.back() != name)
        problems.push_back("</" + name + "> closes " + (open.empty() ? std::string("nothing") : "<" + open.back() + ">"));
      else
        open.pop_back();
      pos = end + 1;
    } else {
      std::smatch m;
      std::string rest = xml.substr(lt);
      if (!std::regex_search(rest, m, startTag, std::regex_constants::match_continuous)) {
        problems.push_back("a malformed tag at \"" + xml.substr(lt, 40) + "\"");
        // Resuming one character further reads the rest of the bad tag as text. The sample with
        // x=1 therefore also reports text outside the root and 0 root elements.
        pos = lt + 1;
        continue;
      }
      std::string attrs = m[2];
      // Reporting when the count reaches exactly 2 gives one problem per name, even for an
      // attribute written three times.
      std::map<std::string, int> seen;
      for (std::sregex_iterator a(attrs.begin(), attrs.end(), attribute), end; a != end; ++a)
        if (++seen[(*a)[1]] == 2) problems.push_back("attribute " + std::string((*a)[1]) + " repeated in <" + std::string(m[1]) + ">");
      checkText(attrs);
      // Counted before the push, while nothing is open, so a self-closing root counts as well.
      if (open.empty()) ++roots;
      if (m[4] != "/") open.push_back(m[1]);
      pos = lt + m.length(0);
    }
  }
  for (const std::string &name : open) problems.push_back("<" + name + "> never closed");
  if (roots != 1) problems.push_back(std::to_string(roots) + " root elements");
  return problems;
}

// Every name that a manifest refers to, resolved: channels, levels, opcodes, tasks, templates
// and maps of the events and fields, and each $(string.id) of any attribute; no name defined
// twice; maps only on unsigned integer fields, as the message compiler demands.
std::vector<std::string> ReferenceProblems(const std::vector<Element> &elements) {
  std::vector<std::string> problems;
  // Starts with the predefined names. A manifest that defines one of them again is therefore
  // reported as a duplicate.
  std::map<std::string, std::set<std::string>> defined = {
      {"level", {"win:LogAlways", "win:Critical", "win:Error", "win:Warning", "win:Informational", "win:Verbose"}},
      {"opcode", {"win:Info", "win:Start", "win:Stop", "win:DC_Start", "win:DC_Stop", "win:Extension", "win:Reply",
                  "win:Resume", "win:Suspend", "win:Send", "win:Receive"}}};
  // Events are keyed by value and version together, so "1 version 0" and "1 version 1" can stand
  // side by side, while an absent version clashes with an explicit 0.
  auto define = [&](const std::string &kind, const std::string &name) {
    if (name.empty()) problems.push_back("a " + kind + " without a name");
    else if (!defined[kind].insert(name).second) problems.push_back(kind + " " + name + " defined twice");
  };
  // Collects all definitions before the second loop resolves anything, so here, unlike in
  // Manifest, a reference may come before its definition.
  for (const Element &e : elements) {
    auto attr = [&](const char *name) {
      auto it = e.attrs.find(name);
      return it == e.attrs.end() ? std::string() : it->second;
    };
    if (e.tag == "channel" || e.tag == "importChannel") define("channel", attr("chid"));
    else if (e.tag == "level") define("level", attr("name"));
    else if (e.tag == "opcode") define("opcode", attr("name"));
    else if (e.tag == "task") define("task", attr("name"));
    else if (e.tag == "template") define("template", attr("tid"));
    else if (e.tag == "valueMap" || e.tag == "bitMap") define("map", attr("name"));
    else if (e.tag == "string") define("string", attr("id"));
    else if (e.tag == "event") define("event", attr("value") + " version " + (attr("version").empty() ? "0" : attr("version")));
  }
  static const std::set<std::string> unsignedTypes = {"win:UInt8", "win:UInt16", "win:UInt32"};
  static const std::regex message("\\$\\(string\\.([^)]*)\\)");
  for (const Element &e : elements) {
    // An absent attribute is accepted, but one that is present and empty is looked up and
    // reported.
    auto resolve = [&](const char *attrName, const std::string &kind) {
      auto it = e.attrs.find(attrName);
      if (it != e.attrs.end() && !defined[kind].count(it->second))
        problems.push_back("<" + e.tag + "> names " + kind + " " + it->second + ", which is not defined");
    };
    if (e.tag == "event") {
      for (const char *a : {"channel", "level", "opcode", "task", "template"})
        resolve(a, std::string(a) == "template" ? "template" : a);
    } else if (e.tag == "data") {
      resolve("map", "map");
      auto map = e.attrs.find("map");
      auto inType = e.attrs.find("inType");
      // A field with a map but no inType is reported too, as "no type".
      if (map != e.attrs.end() && (inType == e.attrs.end() || !unsignedTypes.count(inType->second)))
        problems.push_back("field " + e.attrs.at("name") + " has map " + map->second + " on " +
                           (inType == e.attrs.end() ? std::string("no type") : inType->second));
    }
    for (const auto &a : e.attrs) {
      // One value may hold several string references, and each is looked up by the id between the
      // dot and the closing parenthesis.
      for (std::sregex_iterator it(a.second.begin(), a.second.end(), message), end; it != end; ++it)
        if (!defined["string"].count((*it)[1])) problems.push_back("string " + std::string((*it)[1]) + " is not defined");
    }
  }
  return problems;
}

std::string Joined(const std::vector<std::string> &problems) {
  std::string text;
  // Each problem starts its own line, so the list reads well after gtest's failure text; an empty
  // list gives an empty string.
  for (const std::string &p : problems) text += "\n  " + p;
  return text;
}

TEST(ManifestRules, TheManifestIsWellFormed) {
  std::string xml = ReadText(RECLAIMER_MANIFEST_PATH);
  // Stops at a missing or empty file, which would otherwise appear only as "0 root elements".
  ASSERT_FALSE(xml.empty());
  std::vector<std::string> problems = WellFormednessProblems(xml);
  EXPECT_TRUE(problems.empty()) << Joined(problems);
}

TEST(ManifestRules, EveryReferenceResolvesAndMapsSitOnUnsignedFields) {
  std::vector<std::string> problems = ReferenceProblems(ReadElements(RECLAIMER_MANIFEST_PATH));
  EXPECT_TRUE(problems.empty()) << Joined(problems);
}

TEST(ManifestRules, TheMapsNameEveryValueOfTheCode) {
  // Map values must be decimal: stoul in base ten reads "0x2" as 0.
  std::map<std::string, std::set<unsigned long>> maps;
  for (const Element &e : ReadElements(RECLAIMER_MANIFEST_PATH))
    if (e.tag == "map" && !e.parentMap.empty()) maps[e.parentMap].insert(std::stoul(e.attrs.at("value")));
  // Whole sets are compared, so a value the code lacks fails as well as one the manifest omits. A
  // map that is absent gives an empty set and fails too.
  EXPECT_EQ((std::set<unsigned long>{HeapKind_DefaultProcess, HeapKind_Local, HeapKind_Global, HeapKind_PrivateProcess}),
            maps["HeapKindMap"]);
  EXPECT_EQ((std::set<unsigned long>{Decision_Protected, Decision_NotExpired, Decision_Expired}), maps["DecisionMap"]);
}

// The two checks on small broken manifests: each fault is found.
TEST(ManifestRules, TheChecksFindEachFault) {
  struct Case {
    const char *lpszXml;
    const char *lpszExpected;
  };
  const Case wellFormedness[] = {
      {"<a><b></a>", "</a> closes <b>"},
      {"<a x=\"1\" x=\"2\"/>", "attribute x repeated"},
      {"<a x=1/>", "a malformed tag"},
      {"<a>AT&T</a>", "a loose '&'"},
      {"<a/><b/>", "2 root elements"},
      {"<a><!-- open </a>", "a comment never closed"},
      {"<a>", "<a> never closed"},
  };
  for (const Case &c : wellFormedness) {
    SCOPED_TRACE(c.lpszXml);
    std::string problems = Joined(WellFormednessProblems(c.lpszXml));
    EXPECT_NE(std::string::npos, problems.find(c.lpszExpected)) << problems;
  }
  // The counterpart to the faults: a declaration, an entity in a value and in text, a comment and
  // a self-closing element must give no problem.
  EXPECT_TRUE(WellFormednessProblems("<?xml version=\"1.0\"?>\n<a x=\"&amp;\"><!-- c --><b/>&lt;</a>\n").empty());

  char szFolder[MAX_PATH] = {}, szFixture[MAX_PATH] = {};
  ASSERT_NE(0u, GetTempPathA(MAX_PATH, szFolder));
  // With 0 as its number argument this call creates the file, which reserves the name; write then
  // overwrites it for each sample.
  ASSERT_NE(0u, GetTempFileNameA(szFolder, "man", 0, szFixture));
  auto write = [&](const char *lpszXml) {
    // The stream is a temporary, destroyed at the end of this statement, so the text is flushed
    // and the file closed before ReadElements opens it.
    std::ofstream(szFixture, std::ios::binary) << lpszXml;
    return ReadElements(szFixture);
  };
  // Defines channel C, task T, map M and string s. Each sample adds one element that misses these
  // names or, with task T, repeats one.
  const char kDefinitions[] =
      "<channels><channel chid=\"C\" value=\"16\"/></channels><tasks><task name=\"T\" value=\"1\"/></tasks>"
      "<maps><valueMap name=\"M\"><map value=\"0\" message=\"$(string.s)\"/></valueMap></maps>"
      "<stringTable><string id=\"s\" value=\"x\"/></stringTable>";
  const Case references[] = {
      {"<event value=\"1\" channel=\"D\" level=\"win:Error\"/>", "names channel D"},
      {"<event value=\"1\" channel=\"C\" level=\"win:Error\" template=\"X\"/>", "names template X"},
      {"<event value=\"1\" channel=\"C\" level=\"win:Error\" task=\"U\"/>", "names task U"},
      {"<event value=\"1\" channel=\"C\" level=\"win:Error\" message=\"$(string.t)\"/>", "string t is not defined"},
      {"<template tid=\"P\"><data name=\"K\" inType=\"win:Int32\" map=\"M\"/></template>", "has map M on win:Int32"},
      {"<template tid=\"P\"><data name=\"K\" inType=\"win:UInt32\" map=\"N\"/></template>", "names map N"},
      {"<task name=\"T\" value=\"2\"/>", "task T defined twice"},
  };
  for (const Case &c : references) {
    SCOPED_TRACE(c.lpszXml);
    std::string problems = Joined(ReferenceProblems(write((std::string("<m>") + kDefinitions + c.lpszXml + "</m>").c_str())));
    EXPECT_NE(std::string::npos, problems.find(c.lpszExpected)) << problems;
  }
  // Uses the same definitions correctly, with the map on an unsigned field, so a check that
  // reported everything would fail here.
  EXPECT_TRUE(ReferenceProblems(write((std::string("<m>") + kDefinitions +
                                       "<template tid=\"P\"><data name=\"K\" inType=\"win:UInt32\" map=\"M\"/></template>"
                                       "<event value=\"1\" channel=\"C\" level=\"win:Error\" task=\"T\" template=\"P\"/></m>")
                                          .c_str()))
                  .empty());
  // Reached after failed samples too, since EXPECT does not leave the test.
  DeleteFileA(szFixture);
}

// The install scripts beside the manifest put the resource DLL where the manifest says it is
// and register the manifest by its own file name.
TEST(ManifestInstall, TheScriptsUseTheManifestsFileNames) {
  std::string resourceFile, messageFile;
  for (const Element &e : ReadElements(RECLAIMER_MANIFEST_PATH)) {
    if (e.tag != "provider") continue;
    resourceFile = e.attrs.at("resourceFileName");
    messageFile = e.attrs.at("messageFileName");
  }
  EXPECT_EQ(resourceFile, messageFile);
  // Splits the path at its last backslash: "%ProgramFiles%\X\y.dll" gives the DLL "y.dll" and,
  // once the prefix is removed below, the folder "X".
  size_t slash = resourceFile.rfind('\\');
  ASSERT_NE(std::string::npos, slash) << resourceFile;
  std::string dll = resourceFile.substr(slash + 1);
  std::string folder = resourceFile.substr(0, slash);
  ASSERT_EQ(0u, folder.find("%ProgramFiles%\\")) << folder;
  folder = folder.substr(std::string("%ProgramFiles%\\").size());
  for (const char *lpszScript : {"Install-Reclaimer32Events.ps1", "Uninstall-Reclaimer32Events.ps1"}) {
    SCOPED_TRACE(lpszScript);
    // The directory is joined without a separator, so the macro must end in one.
    std::string script = ReadText((std::string(RECLAIMER_SOURCE_DIR) + lpszScript).c_str());
    ASSERT_FALSE(script.empty());
    // The scripts are searched as text, not run, so spacing and single quotes must stay exactly as
    // written here.
    EXPECT_NE(std::string::npos, script.find("$DllName = '" + dll + "'"));
    EXPECT_NE(std::string::npos, script.find("$ManifestName = 'reclaimer32.man'"));
    EXPECT_NE(std::string::npos, script.find("(Join-Path $env:ProgramFiles '" + folder + "')"));
  }
}

}  // namespace
