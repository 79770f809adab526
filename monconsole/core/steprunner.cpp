/*
 * Runs a text script of steps, each a dash-separated record ending in ';', one request at a time
 * over the console link. A single timer calls Tick. Tick takes the head step, puts an attempt step
 * back at the head with one attempt fewer, and sends it through the rule for its command word; the
 * request lives in state_.exchange. The link's callbacks start and stretch the wait,
 * AdvanceOnSuccess removes an answered step, and Tick times out an unanswered one. inFlightKey_
 * tells a resend of the same step from a new one, so attempts count across resends.
 */
#include "steprunner.h"

#include <algorithm>

#include "kit/clock.h"
#include "kit/datachange.h"
#include "stepnames.h"

namespace console {

// A trailing ';' and then one trailing '-' are dropped before splitting, so "1-3-2-0x4200-Name-;"
// gives the fields 1, 3, 2, 0x4200 and Name.
StepFields StepFields::Parse(const QString &step) {
    StepFields s;
    s.text = step;
    QString body = step;
    if (body.endsWith(QLatin1Char(';'))) body.chop(1);
    if (body.endsWith(QLatin1Char('-'))) body.chop(1);
    s.f = body.split(QLatin1Char('-'));
    return s;
}

int StepRunner::IntervalBox(int fallback) const {
    // A zero or negative wait would spin the timer.
    return std::max(1, NumberOr(state_.boxes.interval, fallback));
}

// Field 6 equal to 0x39 selects a table scale of 100; any other value gives 1.
int StepRunner::TableScaleFor(const QString &f6) { return NumberOr(f6, 0) == 0x39 ? 100 : 1; }

StepRunner::StepRunner(ConsoleState &state, ConsoleLink &link, ui::IPrompts &prompts,
                       std::unique_ptr<ui::ITimer> tmrTime)
    : state_(state), link_(link), prompts_(prompts), timer_(std::move(tmrTime)) {
    // Tick is the timer's only handler, and it is bound before the builtins are registered.
    timer_->SetTimeout([this] { Tick(); });
    RegisterBuiltins();
}

// emplace keeps an existing rule, so a word already registered, builtins included, is refused with
// false.
bool StepRunner::RegisterCommand(int word, CommandRule rule) { return rules_.emplace(word, std::move(rule)).second; }

bool StepRunner::SetAction(int type, Action action) {
    // Only the step types Tick hands to actions are accepted. As with commands, the first action
    // for a type stays.
    if (type != 3 && type != 4 && type != 6 && type != 7) return false;
    return actions_.emplace(type, std::move(action)).second;
}

void StepRunner::RegisterBuiltins() {
    auto plain = [this](int word) {
        return [this, word](const StepFields &) {
            // The CID2 sent is the word's high byte, so 0x4200 sends 0x42 with no INFO.
            return link_.SendCommand((word >> 8) & 0xFF, QString()) ? SendOutcome::Sent : SendOutcome::NotSent;
        };
    };
    auto withInfo = [this](int word) {
        return [this, word](const StepFields &s) {
            // This uses the same high-byte CID2 with field 6 as INFO, so 0x6101 sends 0x61.
            return link_.SendCommand((word >> 8) & 0xFF, s.Field(6)) ? SendOutcome::Sent : SendOutcome::NotSent;
        };
    };
    for (int w : {0x1200, 0x4100, 0x4200, 0x4300, 0x4400, 0x4800, 0x4D00, 0x5000, 0x5100, 0x5200, 0x5300, 0x5400,
                  0x6000, 0x6100, 0x6200, 0xF100, 0xF900})
        rules_[w] = plain(w);
    for (int w : {0x1100, 0x3000, 0x4000, 0x4500, 0x4E00, 0x6101, 0x9900, 0xA100, 0xA200, 0xF000, 0xFA00,
                  0xFB0F, 0xFC0F, 0xFE01})
        rules_[w] = withInfo(w);
    rules_[0xE300] = [this](const StepFields &s) {
        // When the reply is lost the device already answers at its new
        // address only: every other try of the same step asks there.
        const QString key = s.f.mid(2).join(QLatin1Char('-'));
        // Counts resends of one and the same step, keyed on its fields from the third on; a
        // different step starts again at 0.
        addressTries_ = key == addressStep_ ? addressTries_ + 1 : 0;
        addressStep_ = key;
        bool hex = false;
        const int target = s.Field(6).toInt(&hex, 16);
        // Odd tries, the second and fourth and so on, address the target. Field 6 is read as hex,
        // so "1F" gives 31. That value goes into the address box for this one send and is put back
        // right after. Even tries use the old address.
        if (addressTries_ % 2 == 1 && hex && target >= 0 && target <= 0xFF) {
            const QString box = state_.boxes.address;
            state_.boxes.address = QString::number(target);
            const bool sent = link_.SendCommand(0xE3, s.Field(6));
            state_.boxes.address = box;
            return sent ? SendOutcome::Sent : SendOutcome::NotSent;
        }
        return link_.SendCommand(0xE3, s.Field(6)) ? SendOutcome::Sent : SendOutcome::NotSent;
    };
    rules_[0x4101] = [this](const StepFields &s) {
        // Field 6 itself is the CID2, low byte only, sent with no INFO.
        return link_.SendCommand(s.Number(6, 0) & 0xFF, QString()) ? SendOutcome::Sent : SendOutcome::NotSent;
    };
    rules_[0xFB00] = [this](const StepFields &) {
        // Without the callback there is no INFO to send, so the step counts as not sent.
        if (!tableWriteInfo) return SendOutcome::NotSent;
        // A null INFO: the page refused the grid and said why.
        const QString info = tableWriteInfo();
        if (info.isNull()) return SendOutcome::NotSent;
        return link_.SendCommand(0xFB, info) ? SendOutcome::Sent : SendOutcome::NotSent;
    };
    auto tableRead = [this](const StepFields &s, int word) {
        if (onTableRead) {
            QString table = s.Field(6).trimmed();
            if (table.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) table.remove(0, 2);
            // The page learns which table is being read, given without a 0x prefix.
            onTableRead(word, table);
        }
        state_.TableScale = TableScaleFor(s.Field(6));
        // CID2 is 0xFC or 0xFD from the word, with field 7 as INFO. The scale is set before the
        // send.
        return link_.SendCommand((word >> 8) & 0xFF, s.Field(7)) ? SendOutcome::Sent : SendOutcome::NotSent;
    };
    rules_[0xFC00] = [tableRead](const StepFields &s) { return tableRead(s, 0xFC00); };
    rules_[0xFD10] = [tableRead](const StepFields &s) { return tableRead(s, 0xFD10); };
    // This is the same read as 0xFD10, but the page is not told.
    rules_[0xFD11] = [this](const StepFields &s) {
        state_.TableScale = TableScaleFor(s.Field(6));
        return link_.SendCommand(0xFD, s.Field(7)) ? SendOutcome::Sent : SendOutcome::NotSent;
    };
    rules_[0xFE00] = [this](const StepFields &s) {
        if (blockWriteSteps) {
            // Right after this step, which the runner has put back at the head.
            const int end = static_cast<int>(state_.StepScript.indexOf(QLatin1Char(';')));
            const QString blocks = blockWriteSteps(s.Field(3));
            state_.StepScript.insert(end + 1, blocks);
            // Nothing answers this step: once its blocks stand behind it, it
            // is done, not out of attempts. A refused grid leaves it to run out.
            if (!blocks.isEmpty()) state_.StepScript.remove(0, end + 1);
        }
        // Send closes the request and ticks again after 2 ms, so the blocks, or this step once
        // more, run next.
        return SendOutcome::NextSoon;
    };
    rules_[0x40F0] = [this](const StepFields &s) { return History(s, true); };
    rules_[0x40F1] = [this](const StepFields &s) { return History(s, false); };
    // A step whose word is 0 ends timed sending and counts as not sent.
    rules_[0] = [this](const StepFields &) {
        StopTimedSend();
        return SendOutcome::NotSent;
    };
}

SendOutcome StepRunner::History(const StepFields &s, bool loop) {
    if (loop) {
        // The companion asks again for the record last sent (flag 02), so a
        // lost reply does not lose a record.
        const QString marker = QStringLiteral("-0x40F0-");
        const QString &text = s.text;
        const int at = static_cast<int>(text.indexOf(marker));
        // For example, "1-5-2-0x40F0-N-I01-;" loses its last four characters and gets "02-;". Only
        // the part after the marker is kept, giving "1-200-2-0x40F1-N-I02-;", which goes in front
        // of the script with 200 attempts.
        if (at >= 0 && text.size() >= 4) {
            QString companion = text.left(text.size() - 4) + QStringLiteral("02-;");
            companion = QStringLiteral("1-200-2-0x40F1-") + companion.mid(at + marker.size());
            state_.StepScript.prepend(companion);
        }
    }
    // INFO is field 6 followed by the current time in hex.
    const QString info = s.Field(6) + QString::fromStdString(kit::NowAsHex());
    return link_.SendCommand(0x40, info) ? SendOutcome::Sent : SendOutcome::NotSent;
}

void StepRunner::Append(const QString &steps) {
    state_.StepScript += steps;
    // A request still in flight is then given up and sent again by the next Tick, instead of being
    // reported as timed out.
    restarted_ = state_.exchange.InFlight();
    Restart(2);
}

void StepRunner::Replace(const QString &steps) {
    state_.StepScript = steps;
    // Unlike Append, this drops the request in flight outright, along with the resend key and the
    // address-try state.
    state_.exchange.Close();
    inFlightKey_.clear();
    addressStep_.clear();
    Restart(2);
}

void StepRunner::Restart(int ms) {
    timer_->Stop();
    timer_->Start(ms);
}

void StepRunner::SetStop(bool visible) {
    if (state_.stopVisible == visible) return;
    state_.stopVisible = visible;
    state_.NotifyStop();
}

QString StepRunner::TakeHead() {
    QString &script = state_.StepScript;
    // The head runs through the first ';', or is the whole script when there is none: "a;b;"
    // leaves "b;".
    const qsizetype end = script.indexOf(QLatin1Char(';'));
    const QString head = end < 0 ? script : script.left(end + 1);
    script.remove(0, head.size());
    return head;
}

void StepRunner::TimedOut() {
    xchg::Exchange &ex = state_.exchange;
    const xchg::Exchange::Request &r = ex.Current();
    // A frame that began after the send and is still not whole is cut off
    // here; one that began earlier is no concern of this request.
    const int64_t began = link_.PartialBegan();
    // Only a partial frame that began at or after this write is cut off; earlier ones are left
    // alone.
    if (began >= 0 && r.writtenMs >= 0 && began >= ex.Wait().WrittenMs())
        link_.DropPartial(tr("应答超时，帧不完整"));
    const QString name = QString::fromStdString(r.name);
    // The no-answer line is only for a request that was actually written. One marked NotWritten
    // times out without it.
    if (r.writtenMs >= 0 && !r.answered) {
        state_.AppendInfoLine(tr("第%1次发送无应答：%2").arg(QString::number(r.attempt), ShownStepName(name)));
        if (onNoAnswer) onNoAnswer(name, r.attempt);
    }
    ex.TimedOut();
    state_.NotifyCounters();
}

bool StepRunner::ReplyStillArriving() {
    xchg::Exchange &ex = state_.exchange;
    // False lets Tick judge the wait over. True makes Tick return, with the timer already set
    // again or the request answered.
    if (restarted_ || !ex.InFlight() || !ex.Wait().Active() || ex.Current().answered) return false;
    // A busy program may not have read what the line already delivered:
    // that counts before the wait is judged over.
    const int64_t before = ex.Wait().Deadline();
    link_.TakeArrived();
    if (!ex.InFlight()) return true;  // answered by it; that path set the timer
    const int64_t now = kit::NowMs();
    // The wait goes on only if the data just read moved the deadline later and it has not yet
    // passed; the timer is re-armed for the time left.
    if (ex.Current().answered || !ex.Wait().Active() || ex.Wait().Deadline() <= before || ex.Wait().Expired(now))
        return false;
    timer_->Start(ex.Wait().RemainingMs(now));
    return true;
}

void StepRunner::Tick() {
    if (ReplyStillArriving()) return;
    state_.progress.ScriptNow(state_.StepScript);
    timer_->Stop();
    // Sets the interval that a later argument-less Start() uses, at least 1 ms.
    timer_->SetInterval(IntervalBox(1));
    if (state_.exchange.InFlight()) {
        if (restarted_) {
            // A page added steps: the attempt is given up and sent again, not timed out.
            state_.exchange.TimedOut();
        } else {
            TimedOut();
            // The frame found in what the cut-off one had swallowed answered the step.
            if (!state_.exchange.InFlight()) {
                restarted_ = false;
                return;
            }
        }
    }
    restarted_ = false;
    // A script of fewer than 3 characters counts as empty, so a stray ';' is never run.
    if (state_.StepScript.size() < 3) {
        const int word = state_.LastWord();
        state_.exchange.Close();
        inFlightKey_.clear();
        // Timed sending repeats the last word's prepared frame once per interval, as a one-attempt
        // request.
        if (state_.timedSending) {
            timer_->Start();
            SetStop(false);
            if (word != 0) {
                state_.exchange.Open(word, tr("定时发送").toStdString(), 1, kit::NowMs());
                if (link_.SendPreparedFrame()) StartWait();  // the wait proper starts once written
                else state_.exchange.NotWritten(kit::NowMs(), IntervalBox(1));
            }
        } else {
            timer_->Stop();
            SetStop(false);
            state_.progress.DriverIdle(ProgressModel::Driver::Runner);
            if (onIdle) onIdle();
        }
        return;
    }
    const QString head = TakeHead();
    const StepFields step = StepFields::Parse(head);
    const QString key = step.Rest(3);
    // Only an attempt step (type 1) whose key matches the request in flight is a resend. made
    // keeps that request's attempt count for the give-up line.
    const bool same = step.Number(1, 0) == 1 && key == inFlightKey_ && state_.exchange.InFlight();
    const int made = same ? state_.exchange.Current().attempt : 0;
    if (!same) {
        state_.exchange.Close();
        inFlightKey_.clear();
    }
    switch (step.Number(1, 0)) {
    case 1: {
        int f2 = step.Number(2, 0);
        // With no attempts left, the step is already off the script, so it is dropped and the next
        // one runs after 2 ms.
        if (f2 < 1) {
            const QString name = step.Field(5);
            state_.exchange.Close();
            inFlightKey_.clear();
            state_.AppendInfoLine(made > 0 ? tr("已放弃：%1（%2次发送均无应答）").arg(ShownStepName(name), QString::number(made))
                                           : tr("已放弃：%1（无发送次数）").arg(ShownStepName(name)));
            if (onExhausted) onExhausted(head);
            Restart(2);
            return;
        }
        // A count of 255 is never lowered, so such a step repeats until it is answered or removed.
        if (f2 != 255) {
            --f2;
            SetStop(false);
        }
        // The stop control shows while more than ten attempts remain.
        if (f2 > 10) SetStop(true);
        // Back at the head with one attempt fewer: f4 on stays as written.
        qsizetype from = 0;
        // Finds the character after the third dash. For "1-3-2-0x4200-Name-;", rest is
        // "0x4200-Name-;" and again becomes "1-2-2-0x4200-Name-;". With fewer than three dashes,
        // rest is ";".
        for (int dashes = 0; dashes < 3 && from >= 0; ++dashes) {
            const qsizetype dash = head.indexOf(QLatin1Char('-'), from);
            from = dash < 0 ? -1 : dash + 1;
        }
        const QString rest = from > 0 ? head.mid(from) : QStringLiteral(";");
        QString again = QStringLiteral("1-%1-%2-").arg(f2).arg(step.Field(3)) + rest;
        // Back at the head, the step is where AdvanceOnSuccess and the next Tick look for it.
        state_.StepScript.prepend(again);
        StepFields sent = StepFields::Parse(again);
        Send(sent, key);
        return;
    }
    case 2:
    // Types 2 and 5 are normally taken by AdvanceOnSuccess after a reply; reached here, they are
    // just skipped.
    case 5:
        Restart(2);
        return;
    case 3:
    case 4:
    case 6:
    case 7: {
        auto it = actions_.find(step.Number(1, 0));
        // A type with no action is skipped silently. The action gets field 2 as a number, and
        // Rest(3).
        if (it != actions_.end()) it->second(step.Number(2, 0), step.Rest(3));
        Restart(2);
        return;
    }
    case 51:
        prompts_.Message(step.Field(2));
        Restart(2);
        return;
    default:
        // Other types send once with an empty key, so a later identical step never counts as a
        // resend.
        Send(step, QString());
    }
}

void StepRunner::Send(const StepFields &step, const QString &key) {
    xchg::Exchange &ex = state_.exchange;
    const int word = step.Number(4, 0);
    const bool resend = !key.isEmpty() && key == inFlightKey_ && ex.InFlight();
    // A resend carries the next attempt number; anything else starts at 1.
    const int attempt = resend ? ex.Current().attempt + 1 : 1;
    ex.Open(word, step.Field(5).toStdString(), attempt, kit::NowMs());
    inFlightKey_ = key;
    // Any other word ends the address-change tries, so a later address step starts again at the
    // old address.
    if (word != 0xE300) addressStep_.clear();
    state_.AppendInfoLine(ShownStepName(step.Field(5)));
    SendOutcome outcome = SendOutcome::NotSent;
    auto it = rules_.find(word);
    // A word with no rule counts as not sent.
    if (it != rules_.end()) outcome = it->second(step);
    switch (outcome) {
    case SendOutcome::NextSoon:
        ex.Close();
        inFlightKey_.clear();
        timer_->SetInterval(2);
        timer_->Start();
        break;
    case SendOutcome::NotSent:
        // Nothing went out: the step times out as if unanswered.
        ex.NotWritten(kit::NowMs(), IntervalBox(1));
        // The timer runs at the interval Tick set.
        timer_->Start();
        break;
    case SendOutcome::Sent:
        // The wait starts when the link reports the last byte written; a
        // write that fails reports too (the link's onWriteFailed).
        StartWait();
        break;
    }
}

void StepRunner::StartWait() {
    // Until the write is reported, a generous guard: pause, packets, wait.
    const int packets = std::max(0, NumberOr(state_.boxes.packetInterval, 0)) * 9;
    // For example, an interval of 1000, a write pause of 50 and a packet interval of 10 give 1000
    // + 50 + 90 + 1000 = 2140 ms.
    timer_->Start(IntervalBox(1) + link_.writePauseMs + packets + 1000);
}

void StepRunner::OnWritten(int64_t writeMs, int64_t lineMs) {
    xchg::Exchange &ex = state_.exchange;
    // A late report for a closed or answered request is ignored.
    if (!ex.InFlight() || ex.Current().answered) return;
    int baud = 0, bits = 10;
    link_.LineSpeed(baud, bits);
    // baud stays 0 and bits 10 unless LineSpeed sets them. Written then starts the real wait from
    // the write times.
    ex.Written(writeMs, lineMs, IntervalBox(1), baud, bits);
    state_.NotifyCounters();
    timer_->Start(ex.Wait().RemainingMs(kit::NowMs()));
}

void StepRunner::OnProgress(int64_t beganMs, int have, int total) {
    xchg::Exchange &ex = state_.exchange;
    if (!ex.InFlight() || !ex.Wait().Active()) return;
    const int64_t now = kit::NowMs();
    // The timer moves only when Progress reports a changed deadline.
    if (ex.Wait().Progress(now, beganMs, have, total)) timer_->Start(ex.Wait().RemainingMs(now));
}

void StepRunner::OnWriteFailed() {
    StopTimedSend();
    xchg::Exchange &ex = state_.exchange;
    // Timed sending stops on every failed write. The request is marked unsent only if it had not
    // been written yet.
    if (!ex.InFlight() || ex.Current().writtenMs >= 0) return;
    ex.NotWritten(kit::NowMs(), IntervalBox(1));
    // With no steps left, the timer is not started again.
    if (state_.StepScript.size() >= 3) timer_->Start(IntervalBox(1));
}

bool StepRunner::SendDirect(int word, int cid2, const QString &info, const QString &name) {
    xchg::Exchange &ex = state_.exchange;
    // A request without a name shows its word in hex, so 0x4200 shows as "0x4200".
    const QString shown = name.isEmpty() ? QStringLiteral("0x") + QString::number(word, 16).toUpper() : name;
    ex.Open(word, shown.toStdString(), 1, kit::NowMs());
    // Clearing the key keeps this request from being taken as a resend of a script step.
    inFlightKey_.clear();
    if (!link_.SendCommand(cid2, info)) {
        ex.Close();
        return false;
    }
    StartWait();
    return true;
}

void StepRunner::AdvanceOnSuccess() {
    // One answer per request: the request is over, and a resend still
    // queued behind its pause would only draw a second answer.
    state_.exchange.Close();
    inFlightKey_.clear();
    link_.CancelFrameWrites();
    addressStep_.clear();
    timer_->Stop();
    timer_->SetInterval(2);
    QString &script = state_.StepScript;
    if (script.size() < 3) {
        if (state_.timedSending) {
            ++state_.succeedCount;
            state_.NotifyTimed();
            timer_->SetInterval(IntervalBox(1000));
        }
        timer_->Start();
        return;
    }
    const qsizetype end = script.indexOf(QLatin1Char(';'));
    const StepFields answered = StepFields::Parse(end < 0 ? script : script.left(end + 1));
    // The answered step is still at the head, where Tick put it. With 255 attempts it stays there
    // to run again.
    if (answered.Number(2, 0) != 255) {
        TakeHead();
        const qsizetype e2 = script.indexOf(QLatin1Char(';'));
        const StepFields next = StepFields::Parse(e2 < 0 ? script : script.left(e2 + 1));
        // A type-2 step right after the answered one is taken off. If its field 2 is 1 and the
        // page's table has rows, it also skips as many following steps as its field 3 gives.
        if (script.size() >= 3 && next.Number(1, 0) == 2) {
            TakeHead();
            if (next.Number(2, 0) == 1 && tableHasRows && tableHasRows())
                for (int i = next.Number(3, 0); i > 0 && !script.isEmpty(); --i) TakeHead();
        }
    }
    const qsizetype e3 = script.indexOf(QLatin1Char(';'));
    const StepFields head = StepFields::Parse(e3 < 0 ? script : script.left(e3 + 1));
    // Field 3 of the answered step sets the pause before the next Tick, 2 ms by default. A
    // following type-5 step shows its message instead and sets the pause to 2 ms.
    int pause = NumberOr(answered.Field(3), 2);
    if (script.size() >= 3 && head.Number(1, 0) == 5) {
        TakeHead();
        prompts_.Message(head.Field(2));
        pause = 2;
    }
    state_.progress.ScriptNow(state_.StepScript);
    timer_->SetInterval(pause);
    timer_->Start();
}

void StepRunner::StartTimedSend() {
    // Without a last command word there is nothing to repeat.
    if (state_.LastWord() == 0) return;
    state_.timedSending = true;
    state_.sendCount = 0;
    state_.succeedCount = 0;
    state_.NotifyTimed();
    timer_->Start(IntervalBox(1));
}

void StepRunner::StopTimedSend() {
    if (state_.timedSending) {
        state_.timedSending = false;
        state_.NotifyTimed();
        // A script request in flight is left open; only when the script is empty is the exchange
        // closed.
        if (state_.StepScript.size() < 3) state_.exchange.Close();
    }
    timer_->Stop();
}

void StepRunner::Terminate() {
    SetStop(false);
    state_.StepScript.clear();
    // Unlike Tick's idle call, this passes true to DriverIdle.
    state_.progress.DriverIdle(ProgressModel::Driver::Runner, true);
    state_.exchange.Close();
    inFlightKey_.clear();
}

}  // namespace console
