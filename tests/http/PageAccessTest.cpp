// What a page served by the browser bridge may make the component read: same-document
// references and URLs of exactly its own origin, nothing else, however the URL is spelt.

#include "platform/http/PageAccess.h"

#include "stream/exceptions/StreamException.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using platform::http::PageAccess;

namespace {

constexpr char kPage[] = "https://firma.example.org";

TEST(PageAccess, SameDocumentReferencesAlways) {
    EXPECT_TRUE(PageAccess::allows(kPage, ""));
    EXPECT_TRUE(PageAccess::allows(kPage, "#pedido"));
    EXPECT_TRUE(PageAccess::allows(kPage, "#xpointer(/)"));
}

TEST(PageAccess, OwnOriginWithAnyPathQueryOrFragment) {
    EXPECT_TRUE(PageAccess::allows(kPage, "https://firma.example.org"));
    EXPECT_TRUE(PageAccess::allows(kPage, "https://firma.example.org/"));
    EXPECT_TRUE(PageAccess::allows(kPage, "https://firma.example.org/docs/pedido.xml?v=2#x"));
    EXPECT_TRUE(PageAccess::allows(kPage, "https://firma.example.org?q=1"));
    EXPECT_TRUE(PageAccess::allows(kPage, "https://firma.example.org#frag"));
}

TEST(PageAccess, LocalFilesAndRelativeReferencesRefused) {
    for (const char* location :
         {"/etc/passwd", "file:///etc/passwd", "FILE:///etc/passwd", "file://localhost/etc/passwd",
          "file:/etc/passwd", "pedido.xml", "../pedido.xml", "docs/pedido.xml",
          "//firma.example.org/pedido.xml", "C:\\pedido.xml", " https://firma.example.org/",
          "ftp://firma.example.org/pedido.xml", "data:text/plain,hola"}) {
        EXPECT_FALSE(PageAccess::allows(kPage, location)) << location;
    }
}

TEST(PageAccess, SchemeHostAndPortMustAllMatch) {
    EXPECT_FALSE(PageAccess::allows(kPage, "http://firma.example.org/pedido.xml"));
    EXPECT_FALSE(PageAccess::allows(kPage, "https://intranet.example.org/pedido.xml"));
    EXPECT_FALSE(PageAccess::allows(kPage, "https://example.org/pedido.xml"));
    EXPECT_FALSE(PageAccess::allows(kPage, "https://www.firma.example.org/pedido.xml"));
    EXPECT_FALSE(PageAccess::allows(kPage, "https://firma.example.org.evil.example/"));
    EXPECT_FALSE(PageAccess::allows(kPage, "https://firma.example.organ/"));
    EXPECT_FALSE(PageAccess::allows(kPage, "https://evil.example/firma.example.org"));
    EXPECT_FALSE(PageAccess::allows(kPage, "https://evil.example/?https://firma.example.org"));
    EXPECT_FALSE(PageAccess::allows(kPage, "https://firma.example.org:8443/pedido.xml"));
    EXPECT_FALSE(PageAccess::allows("http://127.0.0.1:8080", "http://127.0.0.1:8081/"));
    EXPECT_FALSE(PageAccess::allows("http://127.0.0.1:8080", "http://127.0.0.1/"));
    EXPECT_FALSE(PageAccess::allows("http://127.0.0.1:8080", "http://localhost:8080/"));
    EXPECT_TRUE(PageAccess::allows("http://127.0.0.1:8080", "http://127.0.0.1:8080/a.xml"));
}

TEST(PageAccess, DefaultPortsWrittenOrNot) {
    EXPECT_TRUE(PageAccess::allows(kPage, "https://firma.example.org:443/pedido.xml"));
    EXPECT_TRUE(PageAccess::allows("https://firma.example.org:443", "https://firma.example.org/"));
    EXPECT_TRUE(PageAccess::allows("http://localhost", "http://localhost:80/pedido.xml"));
    EXPECT_FALSE(PageAccess::allows(kPage, "https://firma.example.org:80/"));
    EXPECT_FALSE(PageAccess::allows("http://localhost", "http://localhost:443/"));
}

TEST(PageAccess, CaseOfSchemeAndHostIgnored) {
    EXPECT_TRUE(PageAccess::allows(kPage, "HTTPS://Firma.Example.ORG/pedido.xml"));
    EXPECT_TRUE(PageAccess::allows("https://FIRMA.example.org", "https://firma.example.org/"));
    // The path is not folded: it is the server's business.
    EXPECT_TRUE(PageAccess::allows(kPage, "https://firma.example.org/Pedido.XML"));
}

TEST(PageAccess, UserInformationRefused) {
    EXPECT_FALSE(PageAccess::allows(kPage, "https://firma.example.org@evil.example/"));
    EXPECT_FALSE(PageAccess::allows(kPage, "https://firma.example.org:443@evil.example/"));
    EXPECT_FALSE(PageAccess::allows(kPage, "https://user:clave@firma.example.org/"));
    EXPECT_FALSE(PageAccess::allows(kPage, "https://@firma.example.org/"));
    EXPECT_FALSE(PageAccess::allows(kPage, "https://firma.example.org\\@evil.example/"));
}

TEST(PageAccess, TrailingDotsAndEscapesAreOtherHosts) {
    EXPECT_FALSE(PageAccess::allows(kPage, "https://firma.example.org./pedido.xml"));
    EXPECT_FALSE(PageAccess::allows(kPage, "https://firma.example.org../"));
    EXPECT_FALSE(PageAccess::allows(kPage, "https://firma%2eexample.org/"));
    EXPECT_FALSE(PageAccess::allows(kPage, "https://firma.example.org%00.evil.example/"));
    EXPECT_FALSE(PageAccess::allows(kPage, std::string("https://firma.example.org\0.evil/", 32)));
}

TEST(PageAccess, MalformedPortsRefused) {
    for (const char* location :
         {"https://firma.example.org:/", "https://firma.example.org:0/",
          "https://firma.example.org:65536/", "https://firma.example.org:4430000000000443/",
          "https://firma.example.org:+443/", "https://firma.example.org:44a3/",
          "https://firma.example.org:443:443/", "https://firma.example.org: 443/"}) {
        EXPECT_FALSE(PageAccess::allows(kPage, location)) << location;
    }
}

TEST(PageAccess, Ipv6Literals) {
    const char* page = "http://[::1]:8080";
    EXPECT_TRUE(PageAccess::allows(page, "http://[::1]:8080/pedido.xml"));
    EXPECT_TRUE(PageAccess::allows("https://[2001:DB8::1]", "https://[2001:db8::1]:443/"));
    EXPECT_FALSE(PageAccess::allows(page, "http://[::1]/pedido.xml"));
    EXPECT_FALSE(PageAccess::allows(page, "http://[::2]:8080/"));
    EXPECT_FALSE(PageAccess::allows(page, "http://[::1:8080/"));
    EXPECT_FALSE(PageAccess::allows(page, "http://[::1]x:8080/"));
    EXPECT_FALSE(PageAccess::allows(page, "http://[]:8080/"));
    EXPECT_FALSE(PageAccess::allows(page, "http://[127.0.0.1]:8080/"));
    EXPECT_FALSE(PageAccess::allows(page, "http://[::1%25lo]:8080/"));
    EXPECT_FALSE(PageAccess::allows(page, "http://127.0.0.1:8080/"));
}

TEST(PageAccess, AnUnusableOriginAllowsOnlySameDocument) {
    for (const char* origin : {"", "null", "firma.example.org", "file://", "https://"}) {
        EXPECT_FALSE(PageAccess::allows(origin, "https://firma.example.org/")) << origin;
        EXPECT_TRUE(PageAccess::allows(origin, "#id")) << origin;
    }
}

// The environment of the process, set for the test and restored after it.
class BridgeOrigin : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("QUILLION_BRIDGE_ORIGIN")) {
            saved_ = old;
        }
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("QUILLION_BRIDGE_ORIGIN", saved_->c_str(), 1);
        } else {
            ::unsetenv("QUILLION_BRIDGE_ORIGIN");
        }
    }
    std::optional<std::string> saved_;
};

TEST_F(BridgeOrigin, OutsideTheBridgeNothingIsRefused) {
    ::unsetenv("QUILLION_BRIDGE_ORIGIN");
    EXPECT_FALSE(PageAccess::pageOrigin());
    EXPECT_NO_THROW(PageAccess::require("/etc/passwd"));
    EXPECT_NO_THROW(PageAccess::require("https://intranet.example.org/"));
    ::setenv("QUILLION_BRIDGE_ORIGIN", "", 1);
    EXPECT_FALSE(PageAccess::pageOrigin());
    EXPECT_NO_THROW(PageAccess::require("file:///etc/passwd"));
}

TEST_F(BridgeOrigin, UnderTheBridgeARefusalIsAccessDenied) {
    ::setenv("QUILLION_BRIDGE_ORIGIN", kPage, 1);
    ASSERT_EQ(PageAccess::pageOrigin(), std::optional<std::string>(kPage));
    EXPECT_NO_THROW(PageAccess::require("#id"));
    EXPECT_NO_THROW(PageAccess::require("https://firma.example.org/pedido.xml"));
    try {
        PageAccess::require("file:///etc/passwd");
        ADD_FAILURE() << "a local file was allowed";
    } catch (const stream::exceptions::StreamException& e) {
        EXPECT_EQ(e.code(), static_cast<int32_t>(0x80070005u));
        EXPECT_EQ(e.message(), PageAccess::refusal(kPage, "file:///etc/passwd"));
        EXPECT_NE(e.message().find("Acceso denegado"), std::string::npos);
        EXPECT_NE(e.message().find("file:///etc/passwd"), std::string::npos);
        EXPECT_NE(e.message().find(kPage), std::string::npos);
    }
    EXPECT_THROW(PageAccess::require("https://intranet.example.org/"),
                 stream::exceptions::StreamException);
}

} // namespace
