// The client's interface started as the client starts it, for the programs and tests that open its dialogs without
// the client's core: the engine from the program's own resource, a hidden main window that answers the popups'
// messages, the dialogs' corner shape, and the interface's registry and behaviours. UI thread.
#pragma once

class ktInterface;
class ktUrlOpener;

class ktInterfaceStage {
public:
    // `urlOpener` gets the links the pages open; it must outlive the stage.
    explicit ktInterfaceStage(ktUrlOpener* urlOpener);
    // Takes everything down in the reverse order, the engine last.
    ~ktInterfaceStage();
    ktInterfaceStage(const ktInterfaceStage&) = delete;
    ktInterfaceStage& operator=(const ktInterfaceStage&) = delete;

    // False when the engine did not load; nothing else was built then.
    bool ready() const { return m_interface != nullptr; }

private:
    ktInterface* m_interface = nullptr;
};
