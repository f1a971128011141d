/*
 * Exercises type detection, naming and the three kinds of source, mostly through load_image so
 * that trimming and dispatch are covered as well. Local cases use files in a temporary folder, and
 * web cases talk to TestServer, a small server on the loopback address that runs in threads of the
 * test process. Sizes are tried at the limit and just past it. Many cases pair contents with a
 * name or content type that disagrees, to pin down which one wins.
 */
#include "documents/image_sources.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "test_util.h"
#include "vault_store/assets.h"

namespace tamsel::documents {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The length is explicit because the NUL bytes would otherwise end the string early. The 16 bytes
// are the 8-byte signature, a 4-byte length and "IHDR".
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string kJpeg("\xFF\xD8\xFF\xE0\0\x10JFIF", 10);
const std::string kGif = "GIF89a\x01\x00\x01\x00";

TEST(ImageSources, TypeFromBytesMimeAndName) {
  EXPECT_EQ(sniff_image_type(kPng), "png");
  EXPECT_EQ(sniff_image_type(kJpeg), "jpg");
  EXPECT_EQ(sniff_image_type(kGif), "gif");
  EXPECT_EQ(sniff_image_type("RIFF\0\0\0\0WEBPVP8 "), std::nullopt);  // cut at the NUL
  EXPECT_EQ(sniff_image_type(std::string("RIFF\0\0\0\0WEBPVP8 ", 16)), "webp");
  EXPECT_EQ(sniff_image_type("<?xml?>\n<SVG xmlns=''>"), "svg");
  EXPECT_EQ(sniff_image_type(std::string(600, ' ') + "<svg>"), std::nullopt);  // past 512 bytes
  // Four of the signature's eight bytes are not enough.
  EXPECT_EQ(sniff_image_type(std::string("\x89PNG", 4)), std::nullopt);
  EXPECT_EQ(sniff_image_type(""), std::nullopt);

  EXPECT_EQ(image_ext_from_mime("image/svg+xml; charset=utf-8"), "svg");
  EXPECT_EQ(image_ext_from_mime(" image/jpeg "), "jpg");
  EXPECT_EQ(image_ext_from_mime("Image/png"), std::nullopt);
  EXPECT_EQ(image_ext_from_mime("image/bmp"), std::nullopt);
  EXPECT_EQ(image_ext_from_mime("text/plain"), std::nullopt);

  struct Case {
    std::string_view text, ext, name;
  } cases[] = {
      {"https://x.org/a/cat photo.jpeg", "png", "cat photo.jpeg"},
      {"https://x.org/a/", "png", "image.png"},
      {"https://x.org", "png", "x.org.png"},
      {"/pics/scan", "jpg", "scan.jpg"},
      {"/pics/photo.PNG", "jpg", "photo.PNG"},
      {"C:\\pics\\a.gif", "png", "a.gif"},
  };
  for (const Case& c : cases) EXPECT_EQ(image_file_name(c.text, c.ext), c.name) << c.text;

  EXPECT_EQ(image_percent_decode("cat%20photo%2Ejpeg"), "cat photo.jpeg");
  EXPECT_EQ(image_percent_decode("100%"), "100%");
  EXPECT_EQ(image_percent_decode("%4"), "%4");
  // Neither '%' is followed by two hexadecimal digits, so both stay.
  EXPECT_EQ(image_percent_decode("%zz%é"), "%zz%é");
  // A lone 0xFF is not valid UTF-8 and comes back as the three bytes of U+FFFD.
  EXPECT_EQ(image_percent_decode("%FF"), "\xEF\xBF\xBD");
}

TEST(ImageSources, DataUrls) {
  const std::string png_url = "data:image/png;base64," + assets::base64_encode(kPng);
  Result<LoadedImage> png = load_image("  " + png_url + "\n");
  ASSERT_TRUE(png) << png.error().message();
  EXPECT_EQ(png->bytes, kPng);
  EXPECT_EQ(png->name, "image.png");

  // "AAAA" decodes to three zero bytes, which match no signature, so the type in the head decides.
  // The same bytes under text/plain are refused.
  Result<LoadedImage> webp = load_image("data:image/webp;base64,AAAA");
  ASSERT_TRUE(webp);
  EXPECT_EQ(webp->extension, "webp");
  EXPECT_EQ(load_image("data:text/plain;base64,AAAA").error().message(), "invalid input: not an image data URL");
  EXPECT_EQ(load_image("data:image/png;base64,AA*A").error().message(), "invalid input: invalid base64 image");

  // The longest accepted text decodes; one character more is refused before decoding.
  const std::string head = "data:image/gif;base64,";
  std::string at_limit = head + assets::base64_encode(kGif);
  // Padding makes the text longer without changing the image at its front.
  at_limit.append(kMaxDataUrlChars - at_limit.size(), '=');
  // 20971520 / 3 * 4 + 256 in integer arithmetic: 6990506 * 4 = 27962024, plus 256.
  ASSERT_EQ(at_limit.size(), 27962280u);
  Result<LoadedImage> gif = load_image(at_limit);
  ASSERT_TRUE(gif) << gif.error().message();
  EXPECT_EQ(gif->extension, "gif");
  EXPECT_EQ(load_image(at_limit + "=").error().message(), "invalid input: image exceeds the 20 MB limit");
}

TEST(ImageSources, LocalFiles) {
  test::TempDir dir;
  // The space in the folder name is what the percent-encoded source below has to match.
  const fs::path folder = dir.path() / "my pics";
  test::write_file(folder / "scan", kJpeg);
  // JPEG bytes under a PNG name: the extension follows the bytes, while the proposed name is kept.
  test::write_file(folder / "photo.PNG", kJpeg);
  test::write_file(folder / "notes.txt", "hello");
  test::write_file(folder / "empty.gif", "");

  Result<LoadedImage> scan = load_image("file://" + (folder / "scan").string());
  ASSERT_TRUE(scan) << scan.error().message();
  EXPECT_EQ(scan->extension, "jpg");
  EXPECT_EQ(scan->name, "scan.jpg");
  // No file has the raw name, so the percent-decoded one is read.
  Result<LoadedImage> photo = load_image(dir.path().string() + "/my%20pics/photo.PNG");
  ASSERT_TRUE(photo) << photo.error().message();
  EXPECT_EQ(photo->extension, "jpg");
  EXPECT_EQ(photo->name, "photo.PNG");
  // Bytes that say nothing: the name decides, and a zero-byte file keeps its extension.
  EXPECT_EQ(load_image((folder / "empty.gif").string())->extension, "gif");

  const std::string txt = (folder / "notes.txt").string();
  EXPECT_EQ(load_image(txt).error().message(), "invalid input: not an image: " + txt);
  const AppError relative = load_image("pics/a.png").error();
  EXPECT_EQ(relative.kind(), AppError::Kind::InvalidPath);
  // The web prefixes are matched in lower case only, so this is taken for a local path that does
  // not start with '/'.
  EXPECT_EQ(load_image("HTTPS://x.org/a.png").error().kind(), AppError::Kind::InvalidPath);
  const std::string missing = (folder / "none.png").string();
  EXPECT_EQ(load_image(missing).error().message(), "not found: " + missing);
  EXPECT_EQ(load_image(folder.string()).error().kind(), AppError::Kind::NotFound);  // a folder

  const fs::path big = folder / "big.png";
  test::write_file(big, kPng);
  // Growing the file fills it with zeros and leaves the PNG signature in front, so only the size
  // can cause the refusal. One byte less, below, is accepted.
  fs::resize_file(big, kImageLimitBytes + 1);
  EXPECT_EQ(load_image(big.string()).error().message(), "invalid input: image exceeds the 20 MB limit");
  fs::resize_file(big, kImageLimitBytes);
  EXPECT_EQ(load_image(big.string())->bytes.size(), kImageLimitBytes);
}

// A loopback HTTP/1.0 server: each request's path picks a handler that writes the whole
// response on the socket; each connection has a thread of its own.
class TestServer {
 public:
  using Handler = std::function<void(int socket)>;

  // The port is left at 0, so the system picks a free one and getsockname reads it back. Listening
  // starts before the thread does, so a client may connect as soon as the constructor returns.
  explicit TestServer(std::map<std::string, Handler> routes) : routes_(std::move(routes)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 16);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { serve(); });
  }
  // The order matters: the acceptor is joined first because it appends to connections_ and polls
  // listener_. Joining the connections waits for running handlers, so "/slow" can hold this up for
  // its two seconds.
  ~TestServer() {
    stop_ = true;
    acceptor_.join();
    for (std::thread& t : connections_) t.join();
    close(listener_);
  }

  std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(port_) + std::string(path); }
  int port() const { return port_; }

  static void send_all(int socket, std::string_view text) {
    while (!text.empty()) {
      // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a client that hung
      // up into an error instead of a SIGPIPE that would end the test process.
      const ssize_t n = send(socket, text.data(), text.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // `head` comes without its closing blank line, which is added here. Unless it declares a length,
  // closing the connection marks the end of the body.
  static Handler respond(std::string head, std::string body) {
    return [head = std::move(head), body = std::move(body)](int s) { send_all(s, head + "\r\n\r\n" + body); };
  }
  static Handler redirect(std::string to) { return respond("HTTP/1.0 302 Found\r\nLocation: " + to, ""); }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      // Wakes every 50 ms so that stop_ is noticed even when no client connects.
      if (poll(&p, 1, 50) <= 0) continue;
      const int s = accept(listener_, nullptr, nullptr);
      if (s < 0) continue;
      // The threads read routes_ without a lock, as nothing changes it after construction.
      // connections_ belongs to the acceptor until the destructor has joined it.
      connections_.emplace_back([this, s] {
        std::string request;
        char buffer[4096];
        // The request may arrive in pieces; a blank line ends its headers, and a GET has no body
        // to wait for.
        while (request.find("\r\n\r\n") == std::string::npos) {
          const ssize_t n = recv(s, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          request.append(buffer, static_cast<std::size_t>(n));
        }
        // In "GET /png HTTP/1.1" the first space is at 3, so the path starts at 4 and ends before
        // the space at 8. If nothing arrived, npos + 1 wraps to 0, the path is empty and the
        // answer is 404.
        const std::size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        // The query is dropped but escapes are not decoded, so routes are written as they are
        // sent, such as "/cat%20photo.jpeg".
        const std::string route = path.substr(0, path.find('?'));
        if (auto it = routes_.find(route); it != routes_.end()) {
          it->second(s);
        } else {
          send_all(s, "HTTP/1.0 404 Not Found\r\n\r\n");
        }
        close(s);
      });
    }
  }

  std::map<std::string, Handler> routes_;
  int listener_ = -1;
  int port_ = 0;
  // Atomic because the test's thread sets it while the acceptor reads it.
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

TEST(ImageSources, WebImages) {
  // Declared before the server, whose destructor joins the threads that write to it, so it
  // outlives them.
  std::atomic<std::size_t> streamed{0};
  TestServer server({
      {"/png", TestServer::respond("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg", kPng)},
      {"/cat%20photo.jpeg", TestServer::respond("HTTP/1.0 200 OK", kPng)},
      {"/svgish", TestServer::respond("HTTP/1.0 200 OK\r\nContent-Type: image/svg+xml; charset=utf-8", "hello")},
      {"/text", TestServer::respond("HTTP/1.0 200 OK\r\nContent-Type: text/plain", "hello")},
      {"/to-png", TestServer::redirect("/png")},
      {"/to-file", TestServer::redirect("file:///etc/passwd")},
      {"/to-ftp", TestServer::redirect("ftp://127.0.0.1/a.png")},
      {"/loop", TestServer::redirect("/loop")},
      {"/declared-big", TestServer::respond("HTTP/1.0 200 OK\r\nContent-Length: 20971521", "")},
      {"/exact", TestServer::respond("HTTP/1.0 200 OK", kPng + std::string(kImageLimitBytes - kPng.size(), 'x'))},
      {"/endless",
       [&](int s) {
         // 40 MB offered without a length; the client must hang up after about 20.
         TestServer::send_all(s, "HTTP/1.0 200 OK\r\n\r\n" + kPng);
         const std::string chunk(1 << 16, 'x');
         // 640 chunks of 65536 bytes are 41943040 bytes, twice the limit.
         for (int i = 0; i < 640; ++i) {
           const ssize_t n = send(s, chunk.data(), chunk.size(), MSG_NOSIGNAL);
           if (n <= 0) break;
           streamed += static_cast<std::size_t>(n);
         }
       }},
      {"/slow",
       [](int s) {
         // Longer than the 300 ms the client is given below.
         std::this_thread::sleep_for(2s);
         TestServer::send_all(s, "HTTP/1.0 200 OK\r\n\r\n");
       }},
  });

  Result<LoadedImage> png = load_image("  " + server.url("/png") + "  ");
  ASSERT_TRUE(png) << png.error().message();
  EXPECT_EQ(png->extension, "png");  // the bytes win over the content type
  // The path's last piece, "png", has no dot and so gets the extension added.
  EXPECT_EQ(png->name, "png.png");
  Result<LoadedImage> cat = load_image(server.url("/cat%20photo.jpeg?size=2#top"));
  ASSERT_TRUE(cat) << cat.error().message();
  EXPECT_EQ(cat->name, "cat photo.jpeg");
  EXPECT_EQ(cat->extension, "png");
  // Neither "hello" nor the name "svgish" gives a type, which leaves the content type.
  EXPECT_EQ(load_image(server.url("/svgish"))->extension, "svg");
  EXPECT_EQ(load_image(server.url("/to-png"))->bytes, kPng);
  EXPECT_EQ(load_image(server.url("/text")).error().message(), "invalid input: not an image: " + server.url("/text"));

  // The first two redirect to protocols that are not allowed, "/loop" runs past the redirect
  // limit, and "/missing" is answered with 404.
  for (std::string_view path : {"/to-file", "/to-ftp", "/loop", "/missing"}) {
    EXPECT_EQ(load_image(server.url(path)).error().kind(), AppError::Kind::Network) << path;
  }
  // The declared length is one over the limit and no body follows, so the length alone must cause
  // the refusal.
  EXPECT_EQ(load_image(server.url("/declared-big")).error().message(), "invalid input: image exceeds the 20 MB limit");
  EXPECT_EQ(load_image(server.url("/exact"))->bytes.size(), kImageLimitBytes);
  EXPECT_EQ(load_image(server.url("/endless")).error().message(), "invalid input: image exceeds the 20 MB limit");
  // The bound is above 20 MB because socket buffers take in bytes that the client never reads.
  EXPECT_LT(streamed.load(), 30u << 20);

  // Without the time-out the empty answer would come back as "not an image".
  EXPECT_EQ(load_image(server.url("/slow"), WebOptions{.total_timeout = 300ms}).error().kind(),
            AppError::Kind::Network);
}

}  // namespace
}  // namespace tamsel::documents
