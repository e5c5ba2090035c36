// Network paths taken apart for the share client, and the login it uses: the credentials file
// of the preferences folder only when no one else may read it, else the anonymous login.
#include "platform_share/NetworkShare.h"

#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(NetworkShare, PathsSplitIntoHostShareAndRest)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* host;
        const char* share;
        std::vector<std::string> rest;
        const char* url;
    };
    const Case cases[] = {
        {"\\\\10.0.0.5\\Projects\\Show", true, "10.0.0.5", "Projects", {"Show"}, "smb://10.0.0.5/Projects/Show"},
        {"\\\\10.0.0.5\\Projects\\", true, "10.0.0.5", "Projects", {}, "smb://10.0.0.5/Projects"},
        {"smb://host/Media/a b/c#1?.mp4", true, "host", "Media", {"a b", "c#1?.mp4"},
         "smb://host/Media/a%20b/c%231%3F.mp4"},
        {"//host/Media//x", true, "host", "Media", {"x"}, "smb://host/Media/x"},
        {"\\\\10.0.0.5", false, "", "", {}, ""},
        {"\\\\10.0.0.5\\Projects\\..\\etc", false, "", "", {}, ""},
        {"/srv/projects", false, "", "", {}, ""},
        {"", false, "", "", {}, ""},
    };
    for (const Case& c : cases)
    {
        vxplatform::NetworkPath path;
        ASSERT_EQ(vxplatform::SplitNetworkPath(c.text, path), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(path.host, c.host) << c.text;
        EXPECT_EQ(path.share, c.share) << c.text;
        EXPECT_EQ(path.rest, c.rest) << c.text;
        EXPECT_EQ(path.Url(), c.url) << c.text;
    }
    vxplatform::NetworkPath path;
    ASSERT_TRUE(vxplatform::SplitNetworkPath("smb://10.0.0.5/Projects", path));
    EXPECT_EQ(path.Child("Show").Text(), "\\\\10.0.0.5\\Projects\\Show");
}

TEST(NetworkShare, TheLoginComesFromAPrivateCredentialsFileOrIsAnonymous)
{
    vxtest::ScopedAppFolders folders;
    std::string problem;
    vxplatform::ShareLogin login = vxplatform::ReadShareLogin(&problem);
    EXPECT_TRUE(login.user.empty());
    EXPECT_TRUE(login.password.empty());
    EXPECT_EQ(login.origin, "anonymous");
    EXPECT_TRUE(problem.empty());

    const fs::path file = folders.ConfigDir() / "smb-credentials";
    vxtest::WriteFile(file, "username = show\npassword = s3cret = yes\ndomain = STAGE\n");
    ::chmod(file.c_str(), 0644);
    login = vxplatform::ReadShareLogin(&problem);
    EXPECT_TRUE(login.user.empty()) << "a file others may read is passed over";
    EXPECT_NE(problem.find("mode 0600"), std::string::npos) << problem;
    EXPECT_EQ(problem.find("s3cret"), std::string::npos);

    ::chmod(file.c_str(), 0600);
    problem.clear();
    login = vxplatform::ReadShareLogin(&problem);
    EXPECT_EQ(login.user, "show");
    EXPECT_EQ(login.password, "s3cret = yes");
    EXPECT_EQ(login.domain, "STAGE");
    EXPECT_EQ(login.origin, file.string());
    EXPECT_TRUE(problem.empty());
}
