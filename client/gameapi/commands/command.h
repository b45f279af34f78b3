// The one shape of a pipe command that works on a worker task: the starter decodes the request into a record on the
// UI thread and starts the command's task; the worker asks the service, maps its answer to a status and replies from
// its own thread. Each command is a record type with its two steps and one table row.
#pragma once

#include "client/base/strings.h"
#include "client/base/threads/tasks.h"
#include "client/gameapi/host.h"
#include "client/gameapi/messages.h"

#include <cstddef>
#include <cstdint>

class ktCommandRecord {
public:
    virtual ~ktCommandRecord() = default;
    // UI thread. False when the arguments cannot be decoded: the request then gets no reply at all.
    virtual bool parse(ktBufferReader& reader) = 0;
    // The worker's thread. Appends the payload and returns the status; the record is deleted before the reply goes.
    virtual std::uint32_t run(ktReplyMessage& reply) = 0;

    std::uint32_t requestId = 0;
    std::uint32_t replyCode = 0;
    std::uint32_t sender = 0; // the process that sent the request, where the reply goes
};

// A copy of a password that is wiped, spare units and all, when it goes, so that wherever it lay (a stack among the
// places) it leaves nothing behind. Every copy that a command takes, of the stored password or of one that a game
// gives, is one of these.
struct ktHeldPassword {
    ~ktHeldPassword();
    ktWString text;
};
// The password that the game put in its mapping, read straight into heap units; false when the mapping is missing.
bool readGamePassword(ktHeldPassword& password);

// The URL-encoded body of a request that carries the password: "login" and "pass" first, then the caller's fields.
// A field goes in only once the body has room for all of it, and a body that must grow is copied and the old bytes
// wiped, so that no copy stays behind in freed memory; the bytes are wiped when the body goes, after its request.
class ktPasswordForm {
public:
    ktPasswordForm() = default;
    ktPasswordForm(const ktWString& login, const ktWString& password);
    ~ktPasswordForm();
    ktPasswordForm(const ktPasswordForm&) = delete;
    ktPasswordForm& operator=(const ktPasswordForm&) = delete;

    ktPasswordForm& add(const char* name, const ktWString& value);
    ktPasswordForm& add(const char* name, std::int64_t value);
    const ktByteBuffer& bytes() const { return m_bytes; }

private:
    // Room for a field of that name and a value of that many encoded bytes at most.
    void makeRoom(const char* name, std::size_t valueBytes);

    ktByteBuffer m_bytes;
};

// The stored login and password, copied on the UI thread for a worker that acts for the user.
struct ktAccountCopy {
    ktAccountCopy() = default;
    ktAccountCopy(const ktAccountCopy&) = delete;
    ktAccountCopy& operator=(const ktAccountCopy&) = delete;
    // The password is wiped when the copy goes.
    ~ktAccountCopy();

    // False, and nothing copied, while nobody is logged in.
    bool take();

    ktWString login;
    ktWString pass;
};

struct ktWorkerCommand {
    std::uint32_t code;
    ktTaskId task;
    bool needsLogin; // answered with 16 before anything is decoded
    ktCommandRecord* (*makeRecord)();
    bool (*refuseNow)() = nullptr; // answered with 18 before anything is decoded
};

template <typename Record>
ktCommandRecord* makeCommandRecord()
{
    return new Record();
}

// The starter of every worker command. A busy slot answers 18, a record that cannot be allocated 1.
void startWorkerCommand(const ktWorkerCommand& command, ktBufferReader& reader, std::uint32_t requestId);

// One request to the service on a worker's behalf.
struct ktServiceAnswer {
    bool received = false;    // the transfer completed and the body is not empty; else the body is empty
    std::uint32_t result = 1; // the result word that begins the body; 0xFFFF when the body is data
    ktByteBuffer body;

    bool isData() const { return received && result == 0xFFFF; }
    // 1 without a body; else the status of the result word, which is 1 for data.
    std::uint32_t status() const;
};
ktServiceAnswer askService(ktServer server, const char* path, const ktByteBuffer& form, const char* boundary = nullptr);

// The result word at the start of a reply, looking at no more than its first 512 bytes.
std::uint32_t resultOfReply(const ktByteBuffer& reply);

// Field names that carry outside text, such as "vars[" name "][act]": the name's UTF-8 bytes percent-encoded, the
// brackets literal, so a name cannot add fields of its own.
ktString fieldNameWith(const char* prefix, const ktWString& name, const char* suffix);

// True when the text may stand inside a file name: not empty, no separator, no ':' and nothing else that a file name
// cannot hold, so a game's guid cannot lead a stored file out of its folder.
bool isFileNameSafe(const ktWString& text);
