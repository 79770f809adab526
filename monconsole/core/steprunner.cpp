#include "steprunner.h"

#include <algorithm>

#include "kit/datachange.h"

namespace console {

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

int StepRunner::TableScaleFor(const QString &f6) { return NumberOr(f6, 0) == 0x39 ? 100 : 1; }

StepRunner::StepRunner(ConsoleState &state, ConsoleLink &link, ui::IPrompts &prompts,
                       std::unique_ptr<ui::ITimer> tmrTime)
    : state_(state), link_(link), prompts_(prompts), timer_(std::move(tmrTime)) {
    timer_->SetTimeout([this] { Tick(); });
    RegisterBuiltins();
}

bool StepRunner::RegisterCommand(int word, CommandRule rule) { return rules_.emplace(word, std::move(rule)).second; }

bool StepRunner::SetAction(int type, Action action) {
    if (type != 3 && type != 4 && type != 6 && type != 7) return false;
    return actions_.emplace(type, std::move(action)).second;
}

void StepRunner::RegisterBuiltins() {
    auto plain = [this](int word) {
        return [this, word](const StepFields &) {
            return link_.SendCommand((word >> 8) & 0xFF, QString()) ? SendOutcome::Sent : SendOutcome::NotSent;
        };
    };
    auto withInfo = [this](int word) {
        return [this, word](const StepFields &s) {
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
        addressTries_ = key == addressStep_ ? addressTries_ + 1 : 0;
        addressStep_ = key;
        bool hex = false;
        const int target = s.Field(6).toInt(&hex, 16);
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
        return link_.SendCommand(s.Number(6, 0) & 0xFF, QString()) ? SendOutcome::Sent : SendOutcome::NotSent;
    };
    rules_[0xFB00] = [this](const StepFields &) {
        if (!tableWriteInfo) return SendOutcome::NotSent;
        // A null INFO: the page refused the grid and said why.
        const QString info = tableWriteInfo();
        if (info.isNull()) return SendOutcome::NotSent;
        return link_.SendCommand(0xFB, info) ? SendOutcome::Sent : SendOutcome::NotSent;
    };
    auto tableRead = [this](const StepFields &s, int cid2) {
        if (ui::TextGrid *g = state_.Grid(QStringLiteral("rzstrngrdParameterConfigure"))) {
            g->BeginUpdate();
            for (int r = 2; r <= 999; ++r) g->SetCell(2, r, QString());
            g->EndUpdate();
        }
        state_.TableScale = TableScaleFor(s.Field(6));
        return link_.SendCommand(cid2, s.Field(7)) ? SendOutcome::Sent : SendOutcome::NotSent;
    };
    rules_[0xFC00] = [tableRead](const StepFields &s) { return tableRead(s, 0xFC); };
    rules_[0xFD10] = [this, tableRead](const StepFields &s) {
        if (ui::TextGrid *g = state_.Grid(QStringLiteral("rzstrngrdParameterConfigure"))) {
            g->SetCell(2, 1, state_.boxes.tableCombo);
            g->SetRowCount(2);
        }
        return tableRead(s, 0xFD);
    };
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
        return SendOutcome::NextSoon;
    };
    rules_[0x40F0] = [this](const StepFields &s) { return History(s, true); };
    rules_[0x40F1] = [this](const StepFields &s) { return History(s, false); };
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
        if (at >= 0 && text.size() >= 4) {
            QString companion = text.left(text.size() - 4) + QStringLiteral("02-;");
            companion = QStringLiteral("1-200-2-0x40F1-") + companion.mid(at + marker.size());
            state_.StepScript.prepend(companion);
        }
    }
    const QString info = s.Field(6) + QString::fromStdString(kit::NowAsHex());
    return link_.SendCommand(0x40, info) ? SendOutcome::Sent : SendOutcome::NotSent;
}

void StepRunner::Append(const QString &steps) {
    state_.StepScript += steps;
    Restart(2);
}

void StepRunner::Replace(const QString &steps) {
    state_.StepScript = steps;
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
    const qsizetype end = script.indexOf(QLatin1Char(';'));
    const QString head = end < 0 ? script : script.left(end + 1);
    script.remove(0, head.size());
    return head;
}

void StepRunner::Tick() {
    timer_->Stop();
    timer_->SetInterval(IntervalBox(1));
    if (state_.StepScript.size() < 3) {
        if (state_.timedSending) {
            timer_->Start();
            SetStop(false);
            if (state_.PendingCommand != 0) link_.SendPreparedFrame();
        } else {
            timer_->Stop();
            SetStop(false);
            if (onIdle) onIdle();
        }
        return;
    }
    const QString head = TakeHead();
    const StepFields step = StepFields::Parse(head);
    switch (step.Number(1, 0)) {
    case 1: {
        int f2 = step.Number(2, 0);
        if (f2 < 1) {
            if (onExhausted) onExhausted(head);
            Restart(2);
            return;
        }
        if (f2 != 255) {
            --f2;
            SetStop(false);
        }
        if (f2 > 10) SetStop(true);
        // Back at the head with one attempt fewer: f4 on stays as written.
        qsizetype from = 0;
        for (int dashes = 0; dashes < 3 && from >= 0; ++dashes) {
            const qsizetype dash = head.indexOf(QLatin1Char('-'), from);
            from = dash < 0 ? -1 : dash + 1;
        }
        const QString rest = from > 0 ? head.mid(from) : QStringLiteral(";");
        QString again = QStringLiteral("1-%1-%2-").arg(f2).arg(step.Field(3)) + rest;
        state_.StepScript.prepend(again);
        StepFields sent = StepFields::Parse(again);
        Send(sent);
        return;
    }
    case 2:
    case 5:
        Restart(2);
        return;
    case 3:
    case 4:
    case 6:
    case 7: {
        auto it = actions_.find(step.Number(1, 0));
        if (it != actions_.end()) it->second(step.Number(2, 0), step.Rest(3));
        Restart(2);
        return;
    }
    case 51:
        prompts_.Message(step.Field(2));
        Restart(2);
        return;
    default:
        Send(step);
    }
}

void StepRunner::Send(const StepFields &step) {
    state_.PendingCommand = step.Number(4, 0);
    if (state_.PendingCommand != 0xE300) addressStep_.clear();
    state_.AppendInfoLine(step.Field(5));
    SendOutcome outcome = SendOutcome::NotSent;
    auto it = rules_.find(state_.PendingCommand);
    if (it != rules_.end()) outcome = it->second(step);
    if (outcome == SendOutcome::NextSoon) timer_->SetInterval(2);
    timer_->Start();
}

void StepRunner::AdvanceOnSuccess() {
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
    if (answered.Number(2, 0) != 255) {
        TakeHead();
        const qsizetype e2 = script.indexOf(QLatin1Char(';'));
        const StepFields next = StepFields::Parse(e2 < 0 ? script : script.left(e2 + 1));
        if (script.size() >= 3 && next.Number(1, 0) == 2) {
            TakeHead();
            const ui::TextGrid *g = state_.Grid(QStringLiteral("rzstrngrdParameterConfigure"));
            if (next.Number(2, 0) == 1 && g && !g->Cell(2, 2).isEmpty())
                for (int i = next.Number(3, 0); i > 0 && !script.isEmpty(); --i) TakeHead();
        }
    }
    const qsizetype e3 = script.indexOf(QLatin1Char(';'));
    const StepFields head = StepFields::Parse(e3 < 0 ? script : script.left(e3 + 1));
    int pause = NumberOr(answered.Field(3), 2);
    if (script.size() >= 3 && head.Number(1, 0) == 5) {
        TakeHead();
        prompts_.Message(head.Field(2));
        pause = 2;
    }
    timer_->SetInterval(pause);
    timer_->Start();
}

void StepRunner::OnDataArrived() {
    if (state_.timedSending || state_.StepScript.size() >= 3) timer_->Start(IntervalBox(1000));
}

void StepRunner::StartTimedSend() {
    if (state_.PendingCommand == 0) return;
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
    }
    timer_->Stop();
}

void StepRunner::Terminate() {
    SetStop(false);
    state_.StepScript.clear();
}

}  // namespace console
