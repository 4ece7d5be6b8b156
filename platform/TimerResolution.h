#pragma once

// The logger work counts on short pauses and a 10 ms transfer tick lasting what they say.
// Where the system's timer ticks coarsely unless asked (Windows: 15.6 ms by default), holding
// one of these asks it for its finest tick, 1 ms, until the holder goes; where the timer is
// fine anyway it does nothing. Holders may overlap: each request is undone by its own holder.
class CFineTimerResolution {
public:
    CFineTimerResolution();
    ~CFineTimerResolution();
    CFineTimerResolution(const CFineTimerResolution&) = delete;
    CFineTimerResolution& operator=(const CFineTimerResolution&) = delete;

    // Whether the system granted the fine tick (always true where nothing had to be asked).
    bool Held() const { return m_bHeld; }

private:
    bool m_bHeld = false;
};
