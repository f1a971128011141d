/*
 * Pins the exact JSON text of events, sessions and event pages, and which texts are accepted when
 * read. Small builders make the events, and tables of named cases feed the serializers and
 * readers. Written events and a written session are also read back and compared with the original,
 * so a change on one side alone shows up. The expected texts are compared character by character,
 * which makes member order and spacing part of what is tested.
 */
#include "records/agent_records.h"

#include <gtest/gtest.h>

namespace tamsel {
namespace {

// The builders fill the variants by position, so their arguments follow the order in which the
// struct declares its members.
Event claim(std::int64_t at, std::string agent, std::string rel, std::string title) {
  return Event{Event::Claim{at, std::move(agent), std::move(rel), std::move(title)}};
}
Event write(std::int64_t at, std::string agent, std::string rel, std::optional<std::int64_t> before) {
  return Event{Event::Write{at, std::move(agent), std::move(rel), before}};
}
// A `rel` of std::nullopt means that the call had no path, which is written as null and is not the
// same as an empty string.
Event call(std::int64_t at, std::string agent, std::string tool, std::optional<std::string> rel, bool ok) {
  return Event{Event::Call{at, std::move(agent), std::move(tool), std::move(rel), ok}};
}
Event status(std::int64_t at, std::string agent, std::string text) {
  return Event{Event::Status{at, std::move(agent), std::move(text)}};
}

// `text` is the whole expected line, with `kind` first; reading it must give `event` again.
struct WriteCase {
  const char* name;
  Event event;
  const char* text;
};

// Absent optional members are still written, as null, so a line has the same members for every
// event of its kind.
TEST(AgentRecordsTest, WritesEachKindFirstAndEveryMemberInOrder) {
  const WriteCase cases[] = {
      {"claim", claim(1, "bot", "a.md", "Fix it"), R"({"kind":"claim","at":1,"agent":"bot","rel":"a.md","title":"Fix it"})"},
      {"write", write(2, "bot", "a.md", 7), R"({"kind":"write","at":2,"agent":"bot","rel":"a.md","before":7})"},
      {"write without before", write(2, "bot", "a.md", std::nullopt),
       R"({"kind":"write","at":2,"agent":"bot","rel":"a.md","before":null})"},
      {"call", call(-3, "bot", "read_note", "x/y.md", true),
       R"({"kind":"call","at":-3,"agent":"bot","tool":"read_note","rel":"x/y.md","ok":true})"},
      {"call without rel", call(4, "bot", "ping", std::nullopt, false),
       R"({"kind":"call","at":4,"agent":"bot","tool":"ping","rel":null,"ok":false})"},
      {"status with a line break", status(5, "bot", "one\ntwo \"q\" é"),
       R"({"kind":"status","at":5,"agent":"bot","text":"one\ntwo \"q\" é"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = serialize_event(c.event);
    EXPECT_EQ(text, c.text);
    // The log holds one event to a line, so a line break inside a text must come out as a
    // backslash and an n. The status case puts a real line break in to prove it.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    auto back = deserialize_event(text);
    // ASSERT leaves the test here on failure, because the next line dereferences the result.
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, c.event);
  }
}

struct ReadCase {
  const char* name;
  const char* text;
  std::optional<Event> expected;  // none: reading fails
};

// Most rows change one thing in a text that would otherwise read. Optional members may be missing
// or null, while a null `at` or `title` fails. The number 1.0 fails although its value is whole,
// since the form of the number counts. The largest `at` is 9223372036854775807, and one more is
// refused instead of wrapping to a negative number. In the row with members of other kinds, `ok`
// is 1, which a call would refuse, but a write does not declare `ok` and so never looks at its
// type.
TEST(AgentRecordsTest, ReadsEventsStrictly) {
  const ReadCase cases[] = {
      {"write without before", R"({"kind":"write","at":1,"agent":"a","rel":"n.md"})", write(1, "a", "n.md", std::nullopt)},
      {"write with before null", R"({"kind":"write","at":1,"agent":"a","rel":"n.md","before":null})",
       write(1, "a", "n.md", std::nullopt)},
      {"call without rel", R"({"kind":"call","at":1,"agent":"a","tool":"t","ok":true})",
       call(1, "a", "t", std::nullopt, true)},
      {"call without ok", R"({"kind":"call","at":1,"agent":"a","tool":"t","rel":"n.md"})", std::nullopt},
      {"kind last, members in any order", R"({"agent":"a","text":"hi","at":9,"kind":"status"})", status(9, "a", "hi")},
      {"kind capitalised", R"({"kind":"Claim","at":1,"agent":"a","rel":"n.md","title":"t"})", std::nullopt},
      {"kind missing", R"({"at":1,"agent":"a","text":"hi"})", std::nullopt},
      {"kind twice", R"({"kind":"status","kind":"status","at":1,"agent":"a","text":"hi"})", std::nullopt},
      {"kind not a string", R"({"kind":1,"at":1,"agent":"a","text":"hi"})", std::nullopt},
      {"kind of no variant", R"({"kind":"edit","at":1,"agent":"a","text":"hi"})", std::nullopt},
      {"agent twice", R"({"kind":"status","at":1,"agent":"a","agent":"b","text":"hi"})", std::nullopt},
      {"at as a fraction", R"({"kind":"status","at":1.0,"agent":"a","text":"hi"})", std::nullopt},
      {"at with an exponent", R"({"kind":"status","at":1e3,"agent":"a","text":"hi"})", std::nullopt},
      {"at as a string", R"({"kind":"status","at":"1","agent":"a","text":"hi"})", std::nullopt},
      {"at above the range", R"({"kind":"status","at":9223372036854775808,"agent":"a","text":"hi"})", std::nullopt},
      {"at at the top of the range", R"({"kind":"status","at":9223372036854775807,"agent":"a","text":"hi"})",
       status(9223372036854775807, "a", "hi")},
      {"negative at", R"({"kind":"status","at":-5,"agent":"a","text":"hi"})", status(-5, "a", "hi")},
      {"at null", R"({"kind":"status","at":null,"agent":"a","text":"hi"})", std::nullopt},
      {"ok as a string", R"({"kind":"call","at":1,"agent":"a","tool":"t","ok":"true"})", std::nullopt},
      {"before as a string", R"({"kind":"write","at":1,"agent":"a","rel":"n.md","before":"5"})", std::nullopt},
      {"title null", R"({"kind":"claim","at":1,"agent":"a","rel":"n.md","title":null})", std::nullopt},
      {"members of other kinds and arrays are skipped",
       R"({"kind":"write","title":"x","ok":1,"extra":[1,{"a":2}],"more":{"b":[]},"at":1,"agent":"a","rel":"n.md"})",
       write(1, "a", "n.md", std::nullopt)},
      {"surrounding white space", " \t{\"kind\":\"status\",\"at\":1,\"agent\":\"a\",\"text\":\"hi\"}  \r\n",
       status(1, "a", "hi")},
      {"a second value after the object", R"({"kind":"status","at":1,"agent":"a","text":"hi"} {})", std::nullopt},
      {"other characters after the object", R"({"kind":"status","at":1,"agent":"a","text":"hi"}x)", std::nullopt},
      {"an array", R"(["status",1,"a","hi"])", std::nullopt},
      {"empty text", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = deserialize_event(c.text);
    // The failing rows check only that reading fails, not which error comes back, so the wording
    // of messages can change without touching this table.
    if (c.expected) {
      ASSERT_TRUE(got) << got.error().text();
      EXPECT_EQ(*got, *c.expected);
    } else {
      EXPECT_FALSE(got);
    }
  }
}

// The input has its members in another order, with `before` first and `kind` in the middle. The
// order read is not kept: writing follows the declared order again.
TEST(AgentRecordsTest, WriteReadWithoutBeforeComesBackWithNullBeforeLast) {
  auto event = deserialize_event(R"({"before":null,"rel":"n.md","kind":"write","agent":"a","at":3})");
  ASSERT_TRUE(event);
  EXPECT_EQ(serialize_event(*event), R"({"kind":"write","at":3,"agent":"a","rel":"n.md","before":null})");
}

TEST(AgentRecordsTest, EventAccessorsAndValue) {
  const Event e = call(12, "bot", "t", std::nullopt, true);
  EXPECT_EQ(e.at(), 12);
  EXPECT_EQ(e.agent(), "bot");
  EXPECT_EQ(e.kind(), "call");
  // Comparing values ignores member order, so this checks names, values and types only. The absent
  // `rel` must be there as null, not left out.
  EXPECT_EQ(json::to_value(e),
            nlohmann::json({{"kind", "call"}, {"at", 12}, {"agent", "bot"}, {"tool", "t"}, {"rel", nullptr}, {"ok", true}}));
}

TEST(AgentRecordsTest, SessionTextAndReading) {
  // The values are given in declared order: pid, vault, client, startedMs. This startedMs does not
  // fit in 32 bits, so it also shows that the number is kept whole.
  const Session s{4242, "/home/u/Vault", "Claude Code", 1700000000123};
  const std::string text = serialize_session(s);
  EXPECT_EQ(text, R"({"pid":4242,"vault":"/home/u/Vault","client":"Claude Code","startedMs":1700000000123})");
  auto back = deserialize_session(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);

  // The second of each pair tells whether the text must read. An empty client is accepted but a
  // missing one is not. The limits follow the member types: pid goes up to 4294967295, and
  // 4294967296 would turn into 0 if it were cut to 32 bits; startedMs goes up to
  // 18446744073709551615. The last row has a stray bracket after a complete object, which makes
  // the whole text fail.
  const std::pair<const char*, bool> cases[] = {
      {R"({"pid":1,"vault":"v","client":"","startedMs":0})", true},
      {R"({"startedMs":0,"extra":[1],"client":"c","vault":"v","pid":4294967295} )", true},
      {R"({"pid":1,"vault":"v","startedMs":0})", false},                         // no client
      {R"({"pid":4294967296,"vault":"v","client":"c","startedMs":0})", false},   // pid too large
      {R"({"pid":-1,"vault":"v","client":"c","startedMs":0})", false},
      {R"({"pid":1,"vault":"v","client":"c","startedMs":18446744073709551615})", true},
      {R"({"pid":1,"vault":"v","client":"c","startedMs":18446744073709551616})", false},
      {R"({"pid":1,"vault":"v","client":"c","client":"d","startedMs":0})", false},
      {R"({"pid":1,"vault":2,"client":"c","startedMs":0})", false},
      {R"({"pid":1,"vault":"v","client":"c","startedMs":0}])", false},
  };
  // The text itself serves as the trace, since these cases have no names.
  for (const auto& [t, ok] : cases) {
    SCOPED_TRACE(t);
    EXPECT_EQ(deserialize_session(t).has_value(), ok);
  }
}

// A page without events must still give an empty array, not null, and an offset of 0.
TEST(AgentRecordsTest, EventsPageText) {
  EXPECT_EQ(events_page_to_json(EventsPage{}), R"({"events":[],"offset":0})");
  // Two kinds in one page show that each element goes through the Event codec, with its own `kind`
  // first. The two raw strings below join into one text without a gap.
  const EventsPage page{{status(1, "a", "hi"), write(2, "a", "n.md", 1)}, 123};
  EXPECT_EQ(events_page_to_json(page),
            R"({"events":[{"kind":"status","at":1,"agent":"a","text":"hi"},)"
            R"({"kind":"write","at":2,"agent":"a","rel":"n.md","before":1}],"offset":123})");
}

}  // namespace
}  // namespace tamsel
