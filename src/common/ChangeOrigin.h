#pragma once

// Who is making the tree writes that happen right now. The remote control marks
// its writes, so that a history of the user's own changes (undo) can leave
// them out. Message thread only.
namespace ChangeOrigin
{
    inline int& remoteDepth() noexcept
    {
        static int depth = 0;
        return depth;
    }

    // True while the remote control applies a request.
    inline bool isRemote() noexcept { return remoteDepth() > 0; }

    struct ScopedRemote
    {
        ScopedRemote() noexcept { ++remoteDepth(); }
        ~ScopedRemote() { --remoteDepth(); }
        ScopedRemote (const ScopedRemote&) = delete;
        ScopedRemote& operator= (const ScopedRemote&) = delete;
    };
} // namespace ChangeOrigin
