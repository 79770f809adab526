// The console without its window: state, link, step runner, dispatcher and
// device-command queue, wired as the window and the headless run use them.
// A page is a logic class that registers its decoders, command rules and
// step actions here; adding one touches no other page.
#pragma once
#include <memory>
#include <vector>

#include "commandqueue.h"
#include "consolelink.h"
#include "consolestate.h"
#include "fastread.h"
#include "replydispatcher.h"
#include "steprunner.h"
#include "ui/prompts.h"
#include "ui/timer.h"

namespace console {

class ConsoleCore;

class IPage {
public:
    virtual ~IPage() = default;
    // Registers what the page handles; false when a word was taken.
    virtual bool Attach(ConsoleCore &core) = 0;
};

struct CoreDeps {
    ui::TimerFactory timers;
    ui::IPrompts *prompts = nullptr;
    links::ISerialControl *serial = nullptr;
    links::ILink *tcp = nullptr;
};

class ConsoleCore {
public:
    explicit ConsoleCore(CoreDeps deps);
    ~ConsoleCore();

    ConsoleState state;
    std::unique_ptr<ConsoleLink> link;
    std::unique_ptr<StepRunner> runner;
    std::unique_ptr<ReplyDispatcher> dispatcher;
    std::unique_ptr<TCommonDebug> queue;
    std::unique_ptr<QueueDecoders> queueDecoders;
    std::unique_ptr<FastRead> fast;

    bool AddPage(std::unique_ptr<IPage> page);
    ui::IPrompts &Prompts() { return *prompts_; }

    // The address box changed: the queue follows (255 for a non-number).
    void AddressChanged();
    // "获取地址": every device answers at 255; the queue asks and the reply's
    // address fills the box.
    void GetAddress();
    // "清空信息".
    void ClearMemo() { state.memo.Clear(); }
    // "保存": the memo lines into a chosen file; false when cancelled or not written.
    bool SaveMemo();
    bool SaveMemoTo(const QString &path);

private:
    ui::IPrompts *prompts_;
    std::vector<std::unique_ptr<IPage>> pages_;
};

}  // namespace console
