// The program vx_share_client: the SMB client of one share session of the program, started by
// it with a channel on stdin and stdout (vxplatform::ShareSession). It answers one message at a
// time, in order, and ends when the program closes the channel; the program ends it at once
// when a session is stopped or its computer stops answering.
#include "share_channel/ShareChannel.h"
#include "share_client/SmbContext.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace
{
// The whole of size bytes, or false at the end of the channel.
bool ReadAll(int fd, char* to, size_t size)
{
    while (size > 0)
    {
        const ssize_t got = ::read(fd, to, size);
        if (got > 0)
        {
            to += got;
            size -= static_cast<size_t>(got);
        }
        else if (got < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t at = 0;
    while (at < bytes.size())
    {
        const ssize_t put = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (put > 0) at += static_cast<size_t>(put);
        else if (put < 0 && errno == EINTR) continue;
        else return false;
    }
    return true;
}

// The channel moves off stdin and stdout, which go to /dev/null: nothing the library might print
// can get in between the messages.
int TakeChannel()
{
    const int channel = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    const int none = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (none >= 0)
    {
        ::dup2(none, 0);
        ::dup2(none, 1);
        ::close(none);
    }
    return channel;
}

// One request's answer; none when the request cannot be read (the program and this client
// disagree, which ends the client).
std::optional<vxshare::ShareMessage> Answer(vxshare::SmbContext& smb, std::string_view body)
{
    using vxshare::ShareOp;
    vxshare::ShareMessageReader in(body);
    uint8_t op = 0;
    std::string url;
    if (!in.Byte(op)) return std::nullopt;
    switch (static_cast<ShareOp>(op))
    {
    case ShareOp::Hello:
    {
        vxshare::SmbLogin login;
        int64_t timeoutMs = 0;
        if (!in.Text(login.user) || !in.Text(login.password) || !in.Text(login.domain) || !in.Number(timeoutMs) ||
            !in.Done())
            return std::nullopt;
        std::string problem;
        const int error = smb.Setup(login, static_cast<int>(timeoutMs), problem);
        vxshare::ShareMessage answer(error);
        answer.Text(problem);
        return answer;
    }
    case ShareOp::Stat:
    {
        if (!in.Text(url) || !in.Done()) return std::nullopt;
        vxshare::ShareItem item;
        const int error = smb.Stat(url, item);
        vxshare::ShareMessage answer(error);
        answer.Byte(item.folder ? 1 : 0).Number(static_cast<int64_t>(item.size)).Number(item.modifiedNs);
        return answer;
    }
    case ShareOp::List:
    {
        if (!in.Text(url) || !in.Done()) return std::nullopt;
        std::vector<vxshare::ShareListing> entries;
        const int error = smb.List(url, entries);
        vxshare::ShareMessage answer(error);
        answer.Number(static_cast<int64_t>(entries.size()));
        for (const vxshare::ShareListing& entry : entries) answer.Text(entry.name).Byte(entry.folder ? 1 : 0);
        return answer;
    }
    case ShareOp::MakeFolder:
    case ShareOp::RemoveFile:
    case ShareOp::RemoveFolder:
    {
        if (!in.Text(url) || !in.Done()) return std::nullopt;
        const ShareOp which = static_cast<ShareOp>(op);
        const int error = which == ShareOp::MakeFolder   ? smb.MakeFolder(url)
                          : which == ShareOp::RemoveFile ? smb.RemoveFile(url)
                                                         : smb.RemoveFolder(url);
        return vxshare::ShareMessage(error);
    }
    case ShareOp::SetModified:
    {
        int64_t modifiedNs = 0;
        if (!in.Text(url) || !in.Number(modifiedNs) || !in.Done()) return std::nullopt;
        return vxshare::ShareMessage(smb.SetModified(url, modifiedNs));
    }
    case ShareOp::Open:
    {
        int64_t offset = 0;
        if (!in.Text(url) || !in.Number(offset) || offset < 0 || !in.Done()) return std::nullopt;
        return vxshare::ShareMessage(smb.Open(url, static_cast<uint64_t>(offset)));
    }
    case ShareOp::Write:
    {
        std::string_view bytes;
        if (!in.Text(bytes) || !in.Done()) return std::nullopt;
        return vxshare::ShareMessage(smb.Write(bytes.data(), bytes.size()));
    }
    case ShareOp::Close:
        if (!in.Done()) return std::nullopt;
        return vxshare::ShareMessage(smb.Close());
    case ShareOp::Rename:
    {
        std::string to;
        if (!in.Text(url) || !in.Text(to) || !in.Done()) return std::nullopt;
        return vxshare::ShareMessage(smb.Rename(url, to));
    }
    }
    return std::nullopt;
}
}  // namespace

int main()
{
    const int channel = TakeChannel();
    if (channel < 0) return 2;
    vxshare::SmbContext smb;
    std::string body;
    for (;;)
    {
        char length[vxshare::kShareLengthBytes];
        if (!ReadAll(channel, length, sizeof length)) return 0;
        const uint32_t size = vxshare::ShareMessageLength(length);
        if (size == 0 || size > vxshare::kShareMessageLimit) return 2;
        body.resize(size);
        if (!ReadAll(channel, body.data(), size)) return 0;
        std::optional<vxshare::ShareMessage> answer = Answer(smb, body);
        if (!answer) return 2;
        if (!WriteAll(channel, answer->Whole())) return 0;
    }
}
