// pvw-studio's endpoints, through cpp-httplib's client against the server running in this process
// with the real plug-in: what it paints is compared with what the host kit paints with the same
// settings directly, so that the server is held to handing the plug-in exactly what it was sent.
#include "tools/studio/studio_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <pvw_locale.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/render/render_test_support.h"
#include "tests/support/environment.h"
#include "tools/host/text_encoding.h"
#include "tools/render/rendering.h"
#include "tools/studio/painter.h"
#include "tools/studio/studio_request.h"

namespace {

using Json = nlohmann::ordered_json;
using pvw::render::test::Picture;
using pvw::render::test::SamePicture;

// One server for the whole suite, as a person keeps one open while tuning.
class Studio : public ::testing::Test {
  protected:
    // The order matters: the server is built on the painter and must not outlive it, and Bind runs
    // before the thread starts, so port_ is set before a test can connect. Port 0 asks the system
    // for a free port, which lets several runs share one machine; Bind's return value is the one
    // clients use. Serve occupies its thread until TearDownTestSuite calls Stop.
    static void SetUpTestSuite() {
        painter_ = new pvw::studio::Painter(PVW_PLUGIN_PATH);
        server_ = new pvw::studio::StudioServer(*painter_, PVW_STUDIO_PAGE);
        port_ = server_->Bind("127.0.0.1", 0);
        serving_ = new std::thread([] { server_->Serve(); });
        // The reference pictures come from this library object, not from the painter's, so they do
        // not pass through the server's code at all.
        library_ = new pvw::host::PluginLibrary(PVW_PLUGIN_PATH);
    }
    static void TearDownTestSuite() {
        // Stop comes first because join waits for Serve to return, and join comes before the
        // delete because destroying a thread that is still joinable terminates the process. The
        // server goes before the painter it was constructed with.
        server_->Stop();
        serving_->join();
        delete serving_;
        delete server_;
        delete painter_;
        delete library_;
    }

    // Each call makes a fresh client, so the threads of the language test share no connection.
    // They only read port_, which is not written after set-up. The read timeout is 60 seconds.
    static httplib::Client Client() {
        httplib::Client client("127.0.0.1", port_);
        client.set_read_timeout(60, 0);
        return client;
    }

    // The result is false when no answer arrived at all, so callers test it before they
    // dereference it; an HTTP error status is still a true result.
    static httplib::Result Post(const std::string& path, const std::string& body) {
        return Client().Post(path.c_str(), body, "application/json");
    }

    // The PNG of a 200 answer, decoded.
    Picture Decoded(const httplib::Result& result) {
        // EXPECT records the failure but carries on, hence the plain check that follows before
        // anything is dereferenced. ASSERT cannot be used here, since it returns without a value.
        // After a failure the caller gets an empty picture, which its own comparison then reports
        // as well.
        EXPECT_TRUE(result);
        if (!result) return {};
        EXPECT_EQ(result->status, 200) << result->body;
        EXPECT_EQ(result->get_header_value("Content-Type"), "image/png");
        // Every call writes the same file, so Decoded is only for one thread at a time; the
        // concurrent requests below write files of their own.
        const std::string file = scratch_.Path("answer.png");
        pvw::render::test::WriteFile(file, result->body);
        Picture picture;
        EXPECT_TRUE(pvw::render::test::ReadPng(file, picture));
        return picture;
    }

    // What the plug-in paints with these settings, through the host kit on this thread.
    static Picture Reference(const Json& settings, int width, int height) {
        // Language and locale are not parameters: the plug-in takes them from the process
        // environment, so a caller who wants another one sets the variable around this call.
        const auto canvas =
            pvw::render::RenderPreview(*library_, {width, height}, Settings(settings));
        return pvw::render::test::PictureOf(*canvas);
    }

    // An object or an array of pairs, in its order.
    static std::vector<pvw::host::Setting> Settings(const Json& settings) {
        std::vector<pvw::host::Setting> list;
        // Each pair is appended, never merged, so a key that comes twice stays twice and in its
        // place, which the duplicate-key case relies on.
        const auto add = [&list](const std::string& key, const std::string& value) {
            std::size_t offset = 0;
            list.push_back({pvw::host::Utf8ToUtf16(key, offset).value(),
                            pvw::host::Utf8ToUtf16(value, offset).value()});
        };
        if (settings.is_object()) {
            for (const auto& [key, value] : settings.items()) add(key, value.get<std::string>());
        } else {
            // Entries must be pairs of strings; they convert to std::string implicitly, and
            // nlohmann throws if one is of another type.
            for (const Json& pair : settings) add(pair[0], pair[1]);
        }
        return list;
    }

    // The colour is not checked, so tests can pass a word such as "purple" to provoke a warning.
    // The values are strings, as the server demands, which also keeps the leading zeros of the
    // number. Json is the ordered variant, so the keys reach the server in the order written here.
    static Json BusinessCard(const char* colour) {
        return Json{{"secretnumbering_number", "0012345"},
                    {"secretnumbering_color", colour},
                    {"secretnumbering_density", "dark"},
                    {"secretnumbering_size", "large"},
                    {"documentsize_x", "8500"},
                    {"documentsize_y", "5500"}};
    }

    // A member of the fixture, not a static, so each test gets a folder of its own. This is why
    // Decoded is not static while the other helpers are.
    pvw::render::test::ScratchFolder scratch_;

    // These are shared by all tests of the suite and are valid only between SetUpTestSuite and
    // TearDownTestSuite. No test may stop the server or replace them, or the tests after it would
    // fail.
    static inline pvw::studio::Painter* painter_ = nullptr;
    static inline pvw::studio::StudioServer* server_ = nullptr;
    static inline pvw::host::PluginLibrary* library_ = nullptr;
    static inline std::thread* serving_ = nullptr;
    static inline int port_ = 0;
};

TEST_F(Studio, PaintsExactlyWhatThePluginPaintsWithTheSettingsInTheirOrder) {
    const Json card = BusinessCard("red");
    // An array of pairs is needed because a JSON object cannot carry a key twice here: the server
    // refuses that. The finished list starts with cyan, has red from the card further on and ends
    // with green, so a server that sorted, merged or reversed the entries could hand over another
    // first colour.
    Json duplicated = Json::array();
    for (const auto& [key, value] : card.items()) duplicated.push_back({key, value});
    // The plug-in keeps the first of two with the same key: the server must keep both, in order.
    duplicated.push_back({"secretnumbering_color", "green"});
    duplicated.insert(duplicated.begin(), Json{"secretnumbering_color", "cyan"});
    Json unknown = BusinessCard("magenta");
    unknown["secretnumbering_sparkle"] = "much";  // unknown keys are passed on, not refused

    struct Case {
        const char* name;
        Json settings;
        int width;
        int height;
    };
    const Case cases[] = {
        {"an object of settings", BusinessCard("red"), 300, 200},
        {"pairs, a key twice", duplicated, 240, 180},
        {"an unknown key", unknown, 160, 90},
        {"the default sheet", Json{{"secretnumbering_number", "77"}}, 300, 200},
    };
    // Each case is sent once through the server and painted once directly, and the two pictures
    // must match. Width and height are given in every body, so this does not depend on the
    // server's default size.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json body{{"settings", c.settings}, {"width", c.width}, {"height", c.height}};
        const httplib::Result result = Post("/api/preview", body.dump());
        const Picture painted = Decoded(result);
        EXPECT_TRUE(SamePicture(painted, Reference(c.settings, c.width, c.height)));
        // Decoded has only recorded a missing answer, so the test must stop here before it reads
        // the header.
        ASSERT_TRUE(result);
        const std::string time = result->get_header_value("X-Paint-Microseconds");
        // The check for an empty value is needed on its own: find_first_not_of returns npos for an
        // empty string too, so the next line alone would accept a missing header.
        EXPECT_FALSE(time.empty());
        EXPECT_EQ(time.find_first_not_of("0123456789"), std::string::npos) << time;
    }
}

TEST_F(Studio, ZoomRepeatsEachPixel) {
    const Json body{
        {"settings", BusinessCard("blue")}, {"width", 120}, {"height", 80}, {"zoom", 3}};
    const Picture painted = Decoded(Post("/api/preview", body.dump()));
    // The reference is painted at the unzoomed 120 by 80, so the server must enlarge the finished
    // picture and not ask the plug-in for a bigger one.
    const Picture reference = Reference(BusinessCard("blue"), 120, 80);
    // With zoom 3 the sizes are 120 * 3 = 360 and 80 * 3 = 240. These are ASSERTs because the loop
    // below indexes the reference from the painted size.
    ASSERT_EQ(painted.width, 360);
    ASSERT_EQ(painted.height, 240);
    bool same = true;
    for (int y = 0; y < painted.height && same; ++y) {
        for (int x = 0; x < painted.width && same; ++x) {
            // Integer division maps each block of 3 by 3 to one source pixel: x of 0, 1 and 2 give
            // 0, and the last x, 359, gives 119.
            same = painted.At(x, y) == reference.At(x / 3, y / 3);
        }
    }
    EXPECT_TRUE(same);
}

// The UI language chooses the number's face; the regional format, the decimal separator. Each
// request's own reaches the plug-in, and the next request without one sees the server's again.
TEST_F(Studio, PaintsEachRequestInItsOwnLanguageAndLocaleAndNoOtherRequestSeesThem) {
    const Json settings = BusinessCard("black");
    Picture english;
    Picture japanese;
    {
        // The environment belongs to the whole process, the server's thread included. The block
        // therefore closes before the first request is sent; otherwise a request that names no
        // language would be painted in Japanese too.
        test_support::ScopedEnvironment language("LANGUAGE", "ja_JP");
        japanese = Reference(settings, 300, 200);
    }
    english = Reference(settings, 300, 200);
    // If both pictures were equal, the comparisons below would pass even for a server that ignored
    // the language, so the test stops here.
    ASSERT_FALSE(SamePicture(english, japanese)) << "the UI language must show in the picture";

    const auto paint = [&](const char* language) {
        // No width or height is sent, so these requests also hold the server to its default size
        // of 300 by 200, the size of both references.
        Json body{{"settings", settings}};
        if (language != nullptr) body["language"] = language;
        return Decoded(Post("/api/preview", body.dump()));
    };
    // The order is the point: the request without a language follows the Japanese one, so a
    // language left over from it would show in the second picture.
    EXPECT_TRUE(SamePicture(paint("ja-JP"), japanese));
    EXPECT_TRUE(SamePicture(paint(nullptr), english));
    EXPECT_TRUE(SamePicture(paint("en-US"), english));

    // Requests at once from several threads, languages interleaved.
    std::vector<std::thread> clients;
    // The vector has its full size before the threads start, and each thread writes only its own
    // element. It holds int because vector<bool> packs its elements into shared words, which would
    // make these writes a data race.
    std::vector<int> right(8, 0);
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value, as the loop goes on changing it. The rest is captured by
        // reference and outlives the threads, since they are joined below.
        clients.emplace_back([&, i] {
            const bool inJapanese = i % 2 == 0;
            Json body{{"settings", settings}, {"language", inJapanese ? "ja-JP" : "en-US"}};
            const httplib::Result result = Post("/api/preview", body.dump());
            // Returning early leaves the element at 0, so a request without an answer or with an
            // error status shows up in the comparison after the join.
            if (!result || result->status != 200) return;
            const std::string file = scratch_.Path("thread" + std::to_string(i) + ".png");
            pvw::render::test::WriteFile(file, result->body);
            Picture picture;
            right[i] = pvw::render::test::ReadPng(file, picture) &&
                       SamePicture(picture, inJapanese ? japanese : english);
        });
    }
    // All threads must be done before the vector is read; comparing it whole then shows in the
    // failure message which requests went wrong.
    for (std::thread& client : clients) client.join();
    EXPECT_EQ(right, std::vector<int>(8, 1));

    // "5,5e3" is 5500 with a decimal comma, and 5 without one: each request's own separator reads
    // the document size.
    Json german = settings;
    german["documentsize_y"] = "5,5e3";
    Picture expected;
    {
        test_support::ScopedEnvironment locale("LC_ALL", "de_DE.UTF-8");
        expected = Reference(german, 300, 200);
    }
    // With the comma, 5.5e3 is the 5500 that the card has anyway, so the picture equals the plain
    // one. This confirms that the comma was read as a decimal separator before the server is held
    // to the same result.
    ASSERT_TRUE(SamePicture(expected, english));
    const Json inGerman{{"settings", german}, {"locale", "de-DE"}};
    EXPECT_TRUE(SamePicture(Decoded(Post("/api/preview", inGerman.dump())), expected));
    // The same settings in en-US must give a different picture, which shows that it is the
    // request's locale that decides and not the text of the value.
    const Json inEnglish{{"settings", german}, {"locale", "en-US"}};
    EXPECT_FALSE(SamePicture(Decoded(Post("/api/preview", inEnglish.dump())), expected));
}

// Everything a client can get wrong is a 4xx with a message that names it, never a 5xx, and the
// server goes on painting.
TEST_F(Studio, RefusesBadRequestsWithAMessageAndKeepsServing) {
    const Json good = BusinessCard("red");
    // Puts one field beside good settings, so that a refusal can only be due to that field. The
    // value keeps its JSON type: 300 goes out as a number and "300" as a string.
    const auto with = [&](const char* field, Json value) {
        Json body{{"settings", good}};
        body[field] = std::move(value);
        return body.dump();
    };
    // The outer object counts as one level, so 30000 arrays make the 30001 that the message must
    // name. The later case with 40000 brackets that are never closed must name 40001, so the depth
    // is reported even where the text is not complete JSON.
    const std::string deep =
        "{\"settings\": " + std::string(30000, '[') + std::string(30000, ']') + "}";
    struct Case {
        const char* method;
        const char* path;
        const char* type;  // the Content-Type; null: the client's own choice
        std::string body;
        int status;
        const char* said;  // a part of the message
    };
    const char* const json = "application/json";
    // Offsets count bytes from the start of the body: the text up to and including the quote that
    // opens the value of "a" is 20 bytes long, so the first bad byte is at offset 20. Limits are
    // probed from just outside, as with 0 and 2049 for a width of 1 to 2048. Width 2048 with zoom
    // 3 is allowed field by field, but gives 6144, above 4096.
    const Case cases[] = {
        // Bytes and syntax.
        {"POST", "/api/preview", json, "{\"settings\": {\"a\": \"\xff\"}}", 400,
         "not valid UTF-8: the bytes at offset 20"},
        {"POST", "/api/preview", json, "{\"settings\": {\"a\": \"\xC0\xAF\"}}", 400, "offset 20"},
        {"POST", "/api/preview", json, "", 400, "the body is empty"},
        {"POST", "/api/preview", json, "{\"settings\": {", 400, "not JSON"},
        {"POST", "/api/preview", json, R"({"settings": {"a": "\ud800"}})", 400, "not JSON"},
        {"POST", "/api/preview", json, "[]", 400, "JSON object"},
        {"POST", "/api/preview", json, deep, 400, "nests 30001 arrays and objects deep"},
        {"POST", "/api/preview", json, "{\"settings\": " + std::string(40000, '[') + "}", 400,
         "nests 40001"},
        // Brackets in strings do not nest.
        {"POST", "/api/preview", json,
         with("width", std::string(40, '[') + "\\\"" + std::string(20, '{')), 400, "whole number"},
        {"POST", "/api/preview", json, R"({"settings": {}, "width": 1e400})", 400,
         "number too large"},
        // Shapes.
        {"POST", "/api/preview", json, "{}", 400, "\"settings\" is missing"},
        {"POST", "/api/preview", json, R"({"settings": 5})", 400, "\"settings\" must be"},
        {"POST", "/api/preview", json, R"({"settings": "a=b"})", 400, "\"settings\" must be"},
        {"POST", "/api/preview", json, R"({"settings": {"secretnumbering_number": 5}})", 400,
         "must be a string"},
        {"POST", "/api/preview", json, R"({"settings": {"secretnumbering_number": {"a": "b"}}})",
         400, "must be a string"},
        {"POST", "/api/preview", json, R"({"settings": [["secretnumbering_number"]]})", 400,
         "entry 0 of \"settings\" is [\"secretnumbering_number\"]"},
        {"POST", "/api/preview", json, R"({"settings": [["a", "b"], ["c", "d", "e"]]})", 400,
         "entry 1"},
        {"POST", "/api/preview", json, R"({"settings": [[5, "b"]]})", 400, "pair of strings"},
        {"POST", "/api/preview", json, R"({"settings": [["a", null]]})", 400, "must be a string"},
        {"POST", "/api/preview", json, R"({"settings": {"secretnumbering_number": "1\u00002"}})",
         400, "U+0000"},
        {"POST", "/api/preview", json,
         R"({"settings": {"secretnumbering_color": "red", "secretnumbering_color": "blue"}})", 400,
         "the name \"secretnumbering_color\" comes twice"},
        {"POST", "/api/preview", json, R"({"settings": {}, "width": 10, "width": 20})", 400,
         "\"width\" comes twice"},
        {"POST", "/api/preview", json, with("widht", 300), 400, "unknown field \"widht\""},
        // Numbers and words.
        {"POST", "/api/preview", json, with("width", 0), 400, "\"width\" is 0"},
        {"POST", "/api/preview", json, with("width", 2049), 400, "1 to 2048"},
        {"POST", "/api/preview", json, with("height", 18446744073709551615ULL), 400,
         "\"height\" is 18446744073709551615"},
        {"POST", "/api/preview", json, R"({"settings": {}, "height": 1e30})", 400,
         "\"height\" is 1e+30"},
        {"POST", "/api/preview", json, with("height", -5), 400, "\"height\" is -5"},
        {"POST", "/api/preview", json, with("width", "300"), 400, "whole number"},
        {"POST", "/api/preview", json, with("width", 300.5), 400, "whole number"},
        {"POST", "/api/preview", json, with("width", nullptr), 400, "whole number"},
        {"POST", "/api/preview", json, with("zoom", 9), 400, "1 to 8"},
        {"POST", "/api/preview", json,
         Json{{"settings", good}, {"width", 2048}, {"zoom", 3}}.dump(), 400, "at most 4096"},
        {"POST", "/api/preview", json, with("language", "xx-YY"), 400, "unknown locale \"xx-YY\""},
        {"POST", "/api/preview", json, with("locale", "de_DE"), 400, "unknown locale"},
        {"POST", "/api/preview", json, with("locale", 7), 400, "must be a locale name"},
        {"POST", "/api/preview", json, with("strict", "yes"), 400, "\"strict\" must be true"},
        {"POST", "/api/gallery", json, with("kind", "rainbow"), 400, "\"kind\" is \"rainbow\""},
        {"POST", "/api/gallery", json, with("kind", 3), 400, "\"kind\" is \"3\""},
        {"POST", "/api/gallery", json, with("width", 513), 400, "1 to 512"},
        {"POST", "/api/gallery", json, with("zoom", 2), 400, "unknown field \"zoom\""},
        // The plug-in paints nothing for an empty list: not a fault, but no picture either.
        {"POST", "/api/preview", json, R"({"settings": {}})", 422, "painted nothing"},
        // Types, methods and paths.
        {"POST", "/api/preview", "text/plain", with("width", 300), 415, "application/json"},
        {"POST", "/api/preview", "", with("width", 300), 415, "without a type"},
        {"POST", "/api/preview", "application/json; charset=latin1", with("width", 300), 415,
         "charset=latin1"},
        {"GET", "/api/preview", nullptr, "", 405, "GET is not answered at /api/preview: use POST"},
        {"PUT", "/api/gallery", json, with("width", 300), 405, "use POST"},
        {"OPTIONS", "/api/preview", nullptr, "", 405, "use POST"},
        {"POST", "/api/vocabulary", json, "{}", 405, "use GET, HEAD"},
        {"DELETE", "/index.html", nullptr, "", 405, "use GET, HEAD"},
        {"BREW", "/api/preview", nullptr, "", 405, "BREW is no method this server answers"},
        {"POST", "/api/nothing", json, "{}", 405, "use GET, HEAD"},
        {"GET", "/api/nothing", nullptr, "", 404, "nothing here: GET /api/nothing"},
        {"GET", "/%ff%fe", nullptr, "", 404, "nothing here"},
    };
    for (const Case& c : cases) {
        // Only the first 80 characters are shown, as some bodies run to tens of thousands.
        SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.body.substr(0, 80));
        // The request is put together by hand because Post fixes both the method and the type. A
        // null type sets no header here, while an empty one sets a header without a value.
        httplib::Request request;
        request.method = c.method;
        request.path = c.path;
        request.body = c.body;
        if (c.type != nullptr) request.set_header("Content-Type", c.type);
        const httplib::Result result = Client().send(request);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
        // HTTP requires a 405 answer to list the permitted methods in Allow.
        if (c.status == 405) {
            EXPECT_TRUE(result->has_header("Allow"));
        }
        // With exceptions turned off, a body that is not JSON gives a discarded value, which is no
        // object, so the ASSERT below reports it together with the start of the body.
        const Json answer = Json::parse(result->body, nullptr, false);
        ASSERT_TRUE(answer.is_object() && answer["error"].is_string())
            << result->body.substr(0, 200);
        EXPECT_NE(answer["error"].get<std::string>().find(c.said), std::string::npos)
            << answer["error"];
    }
    // Sent after all the refusals, and compared pixel by pixel: the server must not only still
    // answer but also paint without any trace of the earlier requests. The size is left to the
    // default again.
    const Json body{{"settings", good}};
    EXPECT_TRUE(SamePicture(Decoded(Post("/api/preview", body.dump())), Reference(good, 300, 200)));
}

// The settings the preview will not use as given come with the picture, in the request's own
// decimal style, as pvw-render prints them; a strict request is refused with them instead.
TEST_F(Studio, SaysWhichSettingsThePreviewDoesNotUseAsGiven) {
    // The header carries a JSON array of strings. A missing or malformed header gives a discarded
    // value instead of an exception, so callers check the type or compare the value. The result
    // itself must have been tested before.
    const auto warningsOf = [](const httplib::Result& result) {
        return Json::parse(result->get_header_value("X-Warnings"), nullptr, false);
    };
    Json settings = BusinessCard("purple");
    // This value depends on the locale: in de-DE it is the number 8500.5 and causes no warning,
    // while in en-US reading stops at the comma and yields 8500. The colour is wrong in every
    // locale, so de-DE expects one warning and en-US two.
    settings["documentsize_x"] = "8500,5";
    struct Case {
        const char* locale;
        bool strict;
        std::vector<const char*> warned;  // a part of each warning, in order
    };
    const Case cases[] = {
        {"de-DE", false, {"secretnumbering_color 'purple' is not a colour word"}},
        {"en-US",
         false,
         {"secretnumbering_color 'purple'",
          "documentsize_x '8500,5' is not a number as en-US writes it (decimals with '.'): it "
          "reads as 8500"}},
        {"de-DE", true, {"secretnumbering_color 'purple'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + (c.strict ? " strict" : ""));
        const Json body{{"settings", settings}, {"locale", c.locale}, {"strict", c.strict}};
        // The answer is complete before the environment is changed for the reference below, so the
        // change cannot influence what the server painted.
        const httplib::Result result = Post("/api/preview", body.dump());
        ASSERT_TRUE(result);
        Json warnings;
        // A strict refusal has no picture, so its warnings are in the JSON body, and the error
        // message must contain the first one. Otherwise the body is the PNG and the warnings
        // travel in the header.
        if (c.strict) {
            EXPECT_EQ(result->status, 422);
            const Json answer = Json::parse(result->body, nullptr, false);
            ASSERT_TRUE(answer.is_object()) << result->body;
            EXPECT_NE(answer["error"].get<std::string>().find(c.warned[0]), std::string::npos);
            warnings = answer["warnings"];
        } else {
            Picture expected;
            {
                test_support::ScopedEnvironment locale(
                    "LC_ALL", std::string(c.locale) == "de-DE" ? "de_DE.UTF-8" : "en_US.UTF-8");
                expected = Reference(settings, 300, 200);
            }
            EXPECT_TRUE(SamePicture(Decoded(result), expected)) << "the plug-in's picture";
            warnings = warningsOf(result);
        }
        ASSERT_TRUE(warnings.is_array()) << result->body.substr(0, 200);
        // The exact count catches surplus warnings, and it must hold before the loop indexes both
        // lists.
        ASSERT_EQ(warnings.size(), c.warned.size()) << warnings;
        for (std::size_t i = 0; i < c.warned.size(); ++i) {
            EXPECT_NE(warnings[i].get<std::string>().find(c.warned[i]), std::string::npos)
                << warnings[i];
        }
    }

    // Nothing to say: an empty list. And a header keeps to ASCII whatever a value holds.
    const Json fine{{"settings", BusinessCard("red")}, {"strict", true}};
    const httplib::Result clean = Post("/api/preview", fine.dump());
    ASSERT_TRUE(clean);
    EXPECT_EQ(clean->status, 200);
    EXPECT_EQ(warningsOf(clean), Json::array());
    // The value holds a two-byte UTF-8 letter and the control character 0x7F. The letter must come
    // back intact once the header is parsed as JSON, while the control character must arrive
    // spelled out as a backslash followed by x7f.
    const Json odd{{"settings", BusinessCard("gr\xC3\xBCn\x7F")}};
    const httplib::Result escaped = Post("/api/preview", odd.dump());
    ASSERT_TRUE(escaped);
    const std::string header = escaped->get_header_value("X-Warnings");
    // Bytes of 0x80 and above fail whether char is signed or not: as negative numbers they are
    // below 0x20, as positive ones they are not below 0x7F.
    EXPECT_TRUE(std::all_of(header.begin(), header.end(), [](char c) {
        return c >= 0x20 && c < 0x7F;
    })) << header;
    EXPECT_NE(warningsOf(escaped)[0].get<std::string>().find("'gr\xC3\xBCn\\x7f'"),
              std::string::npos)
        << header;

    // A gallery paints its own words for its keys: only the other settings are warned of.
    Json gallery = BusinessCard("purple");
    gallery["secretnumbering_size"] = "huge";
    const Json galleryBody{
        {"settings", gallery}, {"kind", "colour"}, {"width", 40}, {"height", 30}};
    const httplib::Result cells = Post("/api/gallery", galleryBody.dump());
    ASSERT_TRUE(cells);
    EXPECT_EQ(cells->status, 200);
    const Json cellWarnings = warningsOf(cells);
    ASSERT_EQ(cellWarnings.size(), 1u) << cellWarnings;
    EXPECT_NE(cellWarnings[0].get<std::string>().find("secretnumbering_size 'huge'"),
              std::string::npos);
}

TEST_F(Studio, RefusesABodyAboveTheLimitAndTakesOneJustBelowIt) {
    // Fills the number with sevens until the body has exactly the wanted size. The fixed text
    // takes 41 + 30 = 71 bytes, so a body of 65536 gets 65465 sevens. A size below 71 would make
    // the unsigned subtraction wrap round.
    const auto bodyOfSize = [](std::size_t size) {
        std::string body = R"({"settings": {"secretnumbering_number": ")";
        const std::string end = R"("}, "width": 40, "height": 30})";
        body += std::string(size - body.size() - end.size(), '7') + end;
        return body;
    };
    const httplib::Result refused =
        Post("/api/preview", bodyOfSize(pvw::studio::kMaximumBodyBytes + 1));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);
    EXPECT_NE(refused->body.find("larger than 65536 bytes"), std::string::npos) << refused->body;

    // Exactly the limit still has to pass: 65536 bytes are taken and 65537 refused. A comparison
    // off by one in the server would fail one of the two.
    const httplib::Result taken = Post("/api/preview", bodyOfSize(pvw::studio::kMaximumBodyBytes));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, 200) << taken->body.substr(0, 200);
}

TEST_F(Studio, GalleryIsTheRenderToolsGalleryOfTheSameSettings) {
    struct Case {
        const char* kind;
        pvw::render::GalleryKind layout;
    };
    const Case cases[] = {
        {"all", pvw::render::GalleryKind::All},
        {"size", pvw::render::GalleryKind::Size},
        {"density", pvw::render::GalleryKind::Density},
    };
    Json settings = BusinessCard("red");
    settings["secretnumbering_size"] = "small";  // kept for every cell but where the axis is size
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Width and height are those of one cell, not of the whole picture: the reference layout
        // below is made from the same 90 by 60.
        const Json body{{"settings", settings}, {"width", 90}, {"height", 60}, {"kind", c.kind}};
        const Picture painted = Decoded(Post("/api/gallery", body.dump()));
        // The reference goes through the render tool's own layout and painting functions, so the
        // arrangement of the cells is compared along with their contents.
        const auto reference = pvw::render::RenderGallery(
            *library_, pvw::render::MakeGalleryLayout(c.layout, {90, 60}), Settings(settings));
        EXPECT_TRUE(SamePicture(painted, pvw::render::test::PictureOf(*reference)));
    }
}

TEST_F(Studio, ServesThePageAndTheVocabularyItBuildsItsControlsFrom) {
    httplib::Client client = Client();
    const httplib::Result page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");
    EXPECT_NE(page->body.find("studio.js"), std::string::npos);
    for (const char* file : {"/studio.js", "/studio.css"}) {
        const httplib::Result result = client.Get(file);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200) << file;
    }

    const httplib::Result result = client.Get("/api/vocabulary");
    ASSERT_TRUE(result);
    const Json vocabulary = Json::parse(result->body);
    // Arrays compare element by element, so the order of the words is fixed here as well as the
    // words themselves.
    EXPECT_EQ(vocabulary["colours"],
              Json({"black", "red", "green", "blue", "cyan", "magenta", "yellow"}));
    EXPECT_EQ(vocabulary["densities"], Json({"light", "middle", "littledark", "dark"}));
    EXPECT_EQ(vocabulary["sizes"], Json({"small", "middle", "large"}));
    EXPECT_EQ(vocabulary["orientations"], Json({"portrait", "landscape"}));
    // Looking up a name that the server did not list inserts an empty string, which matches none
    // of the separators expected below, so a missing locale fails the check without an extra test.
    std::map<std::string, std::string> separators;
    for (const Json& locale : vocabulary["locales"]) {
        separators[locale["name"]] = locale["decimalSeparator"];
    }
    EXPECT_EQ(separators["de-DE"], ",");
    EXPECT_EQ(separators["en-US"], ".");
    EXPECT_EQ(separators[""], ".");  // the server's own: the tests run in en_US
    // Compared with the same constant that the body size test uses, so the limit told to the page
    // is the one that is enforced.
    EXPECT_EQ(vocabulary["limits"]["bodyBytes"], pvw::studio::kMaximumBodyBytes);
    EXPECT_EQ(vocabulary["limits"]["numberLength"], 1048576);
}

}  // namespace

namespace {

// The plug-in is loaded on the painting thread: its failure must reach the one who started it,
// and the thread must be gone (a thread left running would end the process here).
TEST(StudioPainter, APluginThatCannotBeLoadedIsReportedWhereThePainterIsMade) {
    // Caught by hand because the message is checked too: it must name the path that could not be
    // loaded. The line after the constructor is reached only if nothing was thrown, and an
    // exception of another type is not caught here and fails the test.
    try {
        pvw::studio::Painter painter("/nonexistent/libpvwpreview.so");
        ADD_FAILURE() << "a painter without a plug-in was made";
    } catch (const pvw::host::PluginError& error) {
        EXPECT_NE(std::string(error.what()).find("/nonexistent/libpvwpreview.so"),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace
