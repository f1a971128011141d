/*
 * Checks how picture sources in a rendered body are rewritten, and the text of the document built
 * around that body. The fixture lays out a folder `vault`, which serves as the root, and one
 * picture beside it whose bytes must not get into a result. Expected strings come from two
 * helpers: one percent-encodes a path as it stands in a body, the other builds the data URL for
 * known bytes. Apart from one check by size, whole output strings are compared, so a change in the
 * text around a picture shows up too.
 */
#include "documents/print_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"
#include "vault_store/assets.h"

namespace tamsel::documents {
namespace {

namespace fs = std::filesystem;

// The path as the web view writes it after an asset prefix: every byte but letters,
// digits and -_.!~*'() percent-encoded.
std::string encoded(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Read as unsigned char, a byte such as 0xC3 stays 195; a negative value would index before kHex
  // and is not allowed for isalnum.
  for (unsigned char c : path.string()) {
    if (std::isalnum(c) || std::string_view("-_.!~*").find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      // A space is 0x20, so its halves 2 and 0 give %20. A slash is encoded as well: "/v/a b.png"
      // becomes "%2Fv%2Fa%20b.png".
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// For image/jpeg and the bytes "JPEG" this gives "data:image/jpeg;base64,SlBFRw==".
std::string data_url(std::string_view mime, std::string_view bytes) {
  return "data:" + std::string(mime) + ";base64," + assets::base64_encode(bytes);
}

class PrintDocument : public ::testing::Test {
 protected:
  PrintDocument() {
    test::write_file(root() / "pic.png", "PNG-BYTES");
    test::write_file(root() / "assets" / "PHOTO.JPG", "JPEG");
    // The % is not followed by two hex digits, so decoding the URL must keep it as it stands.
    test::write_file(root() / "a%.png", "PERCENT");
    test::write_file(root() / "old.bmp", "BMP");
    // A folder with a picture's extension: its name passes the type check, yet there are no bytes
    // to inline.
    fs::create_directories(root() / "folder.png");
    test::write_file(dir_.path() / "outside.png", "SECRET");
    // By its written path the link lies inside the root; resolved, it leads to the file beside it.
    fs::create_symlink(dir_.path() / "outside.png", root() / "link.png");
  }
  // The root is one level below the temporary directory, which leaves room for files outside it.
  fs::path root() const { return dir_.path() / "vault"; }

  test::TempDir dir_;
};

TEST_F(PrintDocument, AssetImagesAreInlinedOnlyFromInsideTheRootAndOnlyAsImages) {
  const std::string png = data_url("image/png", "PNG-BYTES");
  // A std::string copy, since a string_view cannot be joined to a literal with +.
  const std::string ph(kPlaceholderImage);
  const std::string abs = "http://asset.localhost/" + encoded(root() / "pic.png");
  struct Case {
    std::string name;
    std::string body;
    std::string expected;
  };
  // Together the rows fix the matching rules. The tag name may be in capitals, but an attribute
  // SRC is not matched; of two asset URLs in a tag the first is replaced and the second left; in
  // the style row the replaced URL is not the src value itself. A path ends at its quote, at white
  // space, at U+00A0 or at a closing parenthesis. The row climbing out names a file that exists,
  // so the placeholder there comes from the root check and not from a missing file.
  const std::vector<Case> cases = {
      {"no asset url", "<p>plain <img src=\"https://x/y.png\"></p>", "<p>plain <img src=\"https://x/y.png\"></p>"},
      {"absolute path, encoded", "<img src=\"" + abs + "\" alt=a>", "<img src=\"" + png + "\" alt=a>"},
      {"relative path, other prefix", "<img class=x src='asset://localhost/pic.png'>",
       "<img class=x src='" + png + "'>"},
      {"capital JPG", "<img src=\"asset://localhost/assets/PHOTO.JPG\">",
       "<img src=\"" + data_url("image/jpeg", "JPEG") + "\">"},
      {"a non-image is not inlined", "<img src=\"asset://localhost/old.bmp\">", "<img src=\"" + ph + "\">"},
      {"outside the root", "<img src=\"http://asset.localhost/" + encoded(dir_.path() / "outside.png") + "\">",
       "<img src=\"" + ph + "\">"},
      {"climbing out", "<img src=\"asset://localhost/..%2Foutside.png\">", "<img src=\"" + ph + "\">"},
      {"a link out of the root", "<img src=\"asset://localhost/link.png\">", "<img src=\"" + ph + "\">"},
      {"missing file", "<img src=\"asset://localhost/gone.png\">", "<img src=\"" + ph + "\">"},
      {"a folder", "<img src=\"asset://localhost/folder.png\">", "<img src=\"" + ph + "\">"},
      {"a link element", "<a href=\"asset://localhost/pic.png\">x</a>", "<a href=\"asset://localhost/pic.png\">x</a>"},
      {"SRC in capitals", "<IMG SRC=\"asset://localhost/pic.png\">", "<IMG SRC=\"asset://localhost/pic.png\">"},
      {"IMG with src", "<IMG src=\"asset://localhost/pic.png\">", "<IMG src=\"" + png + "\">"},
      {"two urls in one tag", "<img src=\"asset://localhost/pic.png\" data-x=\"asset://localhost/pic.png\">",
       "<img src=\"" + png + "\" data-x=\"asset://localhost/pic.png\">"},
      {"path ended by white space", "<img src=asset://localhost/pic.png alt=x>", "<img src=" + png + " alt=x>"},
      {"path ended by U+00A0", "<img src=asset://localhost/pic.png\u00a0x>", "<img src=" + png + "\u00a0x>"},
      {"path ended by a parenthesis", "<img src=\"x\" style=\"u(asset://localhost/pic.png)\">",
       "<img src=\"x\" style=\"u(" + png + ")\">"},
      {"a literal percent", "<img src=\"asset://localhost/a%.png\">",
       "<img src=\"" + data_url("image/png", "PERCENT") + "\">"},
      {"text mentioning a url", "see asset://localhost/pic.png", "see asset://localhost/pic.png"},
  };
  for (const Case& c : cases) {
    // The name tells which row failed, and the loop still goes on to the others.
    EXPECT_EQ(inline_asset_images(c.body, root()), c.expected) << c.name;
  }
  // The root itself may be named through a link: it is resolved too.
  fs::create_directory_symlink(root(), dir_.path() / "vault-link");
  // The picture resolves to a path below the real `vault`; compared with the unresolved link it
  // would seem to lie outside.
  EXPECT_EQ(inline_asset_images("<img src=\"asset://localhost/pic.png\">", dir_.path() / "vault-link"),
            "<img src=\"" + png + "\">");
  // A root that does not exist gives the placeholder, not an exception.
  EXPECT_EQ(inline_asset_images("<img src=\"asset://localhost/pic.png\">", dir_.path() / "no-such-root"),
            "<img src=\"" + ph + "\">");
}

TEST_F(PrintDocument, EachPictureLeftAsAPlaceholderIsNamedAsTheNoteKnowsIt) {
  // One picture that is inlined, three that are not, and a link element: the list must hold just
  // the three, in the order of the body, with %20 decoded back to a space.
  const std::string body = "<img src=\"http://asset.localhost/" + encoded(root() / "pic.png") + "\">" +
                           "<img src=\"http://asset.localhost/" + encoded(root() / "assets" / "gone one.png") + "\">" +
                           "<img src='asset://localhost/old.bmp'>" +
                           "<img src=\"http://asset.localhost/" + encoded(dir_.path() / "outside.png") + "\">" +
                           "<a href=\"asset://localhost/missing.png\">a link is no picture</a>";
  std::vector<std::string> left_out;
  // The empty braces keep the default limits, since the list is the parameter after them.
  const std::string out = inline_asset_images(body, root(), {}, &left_out);
  // Inside the root by the written path: relative to it; elsewhere: the whole path.
  EXPECT_EQ(left_out, (std::vector<std::string>{"assets/gone one.png", "old.bmp", (dir_.path() / "outside.png").string()}));
  // Asking for the list must not change the HTML.
  EXPECT_EQ(out, inline_asset_images(body, root()));
}

TEST_F(PrintDocument, EachPictureAndAllPicturesTogetherHaveACap) {
  const std::string ph(kPlaceholderImage);
  test::write_file(root() / "six.png", "666666");
  test::write_file(root() / "eleven.png", "11111111111");
  // The limits count the file's bytes, not the base64 text: six bytes encode to 8 characters, so
  // two pictures would make 16 and pass 15. Counted as bytes they are 12 and fit, while a third
  // would make 18. Eleven bytes exceed the limit of 10 for one picture on their own.
  const InlineLimits limits{.per_image = 10, .total = 15};
  const std::string six = "<img src=\"asset://localhost/six.png\">";
  EXPECT_EQ(inline_asset_images("<img src=\"asset://localhost/eleven.png\">", root(), limits),
            "<img src=\"" + ph + "\">");
  // Two fit in the total; the third is left as a placeholder, and so is anything after it.
  const std::string inlined = "<img src=\"" + data_url("image/png", "666666") + "\">";
  EXPECT_EQ(inline_asset_images(six + six + six, root(), limits), inlined + inlined + "<img src=\"" + ph + "\">");

  // The real per-picture limit: a file of exactly that size is inlined, one byte more is not.
  fs::resize_file(root() / "six.png", kMaxInlineImageBytes);
  // Copied at the limit and then grown by one byte, so the two files differ in size alone.
  fs::copy_file(root() / "six.png", root() / "big.png");
  fs::resize_file(root() / "big.png", kMaxInlineImageBytes + 1);
  const std::string at_limit = inline_asset_images(six, root());
  // 20,971,520 bytes are 6,990,506 groups of three with two bytes over, which padding fills up to
  // one more group: 6,990,507 × 4 = 27,962,028 characters.
  EXPECT_EQ(at_limit.size(), std::string("<img src=\"data:image/png;base64,\">").size() + 27'962'028);
  EXPECT_EQ(inline_asset_images("<img src=\"asset://localhost/big.png\">", root()), "<img src=\"" + ph + "\">");
}

TEST_F(PrintDocument, TheDocumentIsTheFixedTemplateAroundTheBody) {
  const std::string head =
      "<!doctype html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<style>\n";
  // These rules follow the page's own, so where specificity and importance are equal the fixed
  // rule wins.
  const std::string rules =
      "@page { margin: 12mm 14mm; }\n"
      "html, body, #root { height: auto !important; overflow: visible !important; background: #fff !important; }\n"
      "body { margin: 0; background: #fff !important; }\n"
      ".prose-note { box-sizing: border-box !important; max-width: 760px; height: auto !important; overflow: visible "
      "!important; margin: 0 auto; padding: 12mm 16mm 16mm !important; }\n"
      "</style>\n</head>\n<body class=\"light\">\n<div class=\"prose-note\">";
  const std::string tail = "</div>\n</body>\n</html>";
  // The page rules, one line feed, then the fixed rules; this body has no asset URL and comes
  // through unchanged.
  EXPECT_EQ(build_print_html("<h1>T</h1>", "h1 { color: red; }", root()),
            head + "h1 { color: red; }\n" + rules + "<h1>T</h1>" + tail);
  // Empty page rules leave one line feed before the fixed rules; the body is rewritten.
  EXPECT_EQ(build_print_html("<img src=\"asset://localhost/pic.png\">", "", root()),
            head + "\n" + rules + "<img src=\"" + data_url("image/png", "PNG-BYTES") + "\">" + tail);
}

}  // namespace
}  // namespace tamsel::documents
