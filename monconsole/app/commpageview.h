// The page "动态库连接": shows the agent's types, parameters and captions
// and forwards the clicks. No logic of its own.
#pragma once
#include <QObject>

namespace console {

class TCommAgents;
class TComInfoList;
class TForm1;

class CommPageView : public QObject {
    Q_OBJECT
public:
    CommPageView(TForm1 &window, TCommAgents &agent, const TComInfoList &types);
    // Selects a type without loading it (the launch loads with presets).
    void Select(int index);

private:
    void Show();
    TForm1 &w_;
    TCommAgents &agent_;
    const TComInfoList &types_;
    bool showing_ = false;
};

}  // namespace console
