/*
 * Turns the palette's typed text into rows. The parser reads the text as one intent, a visitor
 * passes that intent to the matching method of a short-lived builder, and the method appends rows
 * in the order they will be listed. Building a row only reads from the store; the change it offers
 * waits in the row's closure until the row is run. By then the builder is gone, so closures
 * capture values and a store pointer, never the builder itself. Ids come from a prefix plus a pid,
 * socket, host or mode, which lets a later build recognise the same row.
 */
#include "app/Views/QuickZelkon/QuickZelkonResults.hpp"

#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "core/Formatting/Formatters.hpp"
#include "core/Formatting/LocalizedText.hpp"
#include "core/Services/ProcessProtectionPolicy.hpp"
#include "core/Services/QuickZelkonCommandParser.hpp"

#include <algorithm>
#include <utility>

namespace orvantis
{

namespace
{

using namespace QuickZelkonIntents;

// Wrapped in std::string wherever it is used, because a string and a string_view are not joined by
// + here.
constexpr std::string_view dot = " \u00B7 ";

// Lives for one call of buildQuickZelkonResults. The three references belong to the caller, so a
// closure that must run later copies what it needs out of them instead of capturing `this`.
struct Builder {
    TelemetryStore& store;
    const QuickZelkonProcessIndex& index;
    const QuickZelkonCallbacks& callbacks;
    std::vector<QuickZelkonResultItem> items;

    // Returns an owned copy, so callers can join it and store it in a row. The row keeps the
    // language it was built in; a language change shows only after a rebuild.
    std::string text(std::string_view polish, std::string_view english) const
    {
        return std::string(store.text(polish, english));
    }

    // The one place where the CPU scale is chosen. Both the printed percentage and the heat colour
    // go through it, so a row's number and its colour cannot follow different scales.
    double displayedCPU(const ProcessEntry& entry) const
    {
        return store.useNormalizedCPUScale() ? entry.cpuPercentNormalized : entry.cpuPercentRaw;
    }
    std::string cpuText(const ProcessEntry& entry) const
    {
        return Formatters::percent(displayedCPU(entry), 1, store.lang());
    }
    std::string memoryText(const ProcessEntry& entry) const
    {
        return Formatters::bytes(entry.memoryBytes, store.lang());
    }

    // Every row closes the palette after its own step.
    std::function<void()> closing(std::function<void()> step) const
    {
        // The step is called unchecked, so it must not be empty; callers with an optional callback
        // test it inside their step. The dismiss callback is copied in and may be empty.
        return [step = std::move(step), onDismiss = callbacks.onDismiss] {
            step();
            if (onDismiss) {
                onDismiss();
            }
        };
    }

    // The main window is opened first and the jump follows, so the window has been asked for
    // before the store is told which process to show. Only the pid is kept, not the entry.
    std::function<void()> showProcess(Pid pid) const
    {
        TelemetryStore* target = &store;
        return closing([target, pid, onOpenMain = callbacks.onOpenMain] {
            if (onOpenMain) {
                onOpenMain();
            }
            target->jumpToProcess(pid);
        });
    }

    // The layout is set before the HUD is made visible, so it does not first appear in the
    // previous layout.
    std::function<void()> showHUD(HudLayoutMode layout) const
    {
        TelemetryStore* target = &store;
        return closing([target, layout] {
            target->setHudLayout(layout);
            target->setIsHudVisible(true);
        });
    }

    // Also shows the HUD: unlocking one that is hidden would otherwise have no visible result.
    std::function<void()> unlockHUD() const
    {
        TelemetryStore* target = &store;
        return closing([target] {
            target->setHudClickThrough(false);
            target->setIsHudVisible(true);
        });
    }

    std::function<void()> toggleHUD() const
    {
        return closing([onToggleHUD = callbacks.onToggleHUD] {
            if (onToggleHUD) {
                onToggleHUD();
            }
        });
    }

    // Takes entries in the index's order until `limit` have been kept. The returned pointers lead
    // into the index's own process list and hold only while that index is unchanged, so a row
    // copies the entry or its pid before it is stored.
    std::vector<const ProcessEntry*> matching(std::string_view query, std::size_t limit,
        const std::function<bool(const ProcessEntry&)>& keep = {}) const
    {
        std::vector<const ProcessEntry*> out;
        for (std::size_t i : index.matching(query)) {
            // Counts kept entries, not examined ones: with a limit of 8 and three matches refused
            // by `keep`, the search goes on to an eighth accepted one if there is one.
            if (out.size() == limit) {
                break;
            }
            const ProcessEntry& entry = index.processes()[i];
            if (!keep || keep(entry)) {
                out.push_back(&entry);
            }
        }
        return out;
    }

    // The braces fill QuickZelkonResultItem by position, so this order must follow the struct's
    // fields. Title, subtitle and badge are all strings: swapping two of them still compiles.
    void add(std::string id, std::string title, std::string subtitle, std::string badge, QColor accent,
        std::string_view symbol, std::function<void()> action)
    {
        items.push_back({ std::move(id), std::move(title), std::move(subtitle), std::move(badge), accent,
            std::string(symbol), std::move(action) });
    }

    // Each matching socket gives two rows, one to end its process and one to show it, so the limit
    // of 8 sockets means at most 16 rows.
    void ports(int number)
    {
        const std::string wanted = std::to_string(number);
        std::size_t taken = 0;
        for (const ListeningPortEntry& socket : store.listeningPorts()) {
            if (taken == 8) {
                break;
            }
            const std::string port = std::to_string(socket.port);
            // Compares decimal digits anywhere in the number: 80 finds 80, 8080 and 1800, but not
            // 8008.
            if (port.find(wanted) == std::string::npos) {
                continue;
            }
            ++taken;
            const std::string pid = std::to_string(socket.pid);
            TelemetryStore* target = &store;
            // The process is looked up when the row runs: the socket may have outlived it.
            add("port-" + socket.id, ":" + port + std::string(dot) + socket.processName,
                text("Zabij proces nasłuchujący (PID ", "Terminate listening process (PID ") + pid + ")",
                text("Zabij PID", "Kill PID"), Theme::criticalCoral(), "network",
                closing([target, owner = socket.pid] {
                    const auto& processes = target->processes();
                    const auto found = std::ranges::find(processes, owner, &ProcessEntry::pid);
                    // With no such pid in the current list nothing is terminated, yet the palette
                    // still closes. `false` asks for the same unforced ending as the SIGTERM rows.
                    if (found != processes.end()) {
                        target->terminateProcess(*found, false);
                    }
                }));
            // The second row of the same socket needs its own id prefix, or a lookup by id would
            // stop at the row above.
            add("port-jump-" + socket.id, text("Pokaż :", "Inspect :") + port + text(" w tabeli procesów", " in Processes"),
                socket.processName + std::string(dot) + "PID " + pid, text("Przejdź", "Inspect"), Theme::netDown(),
                "arrow.right.circle", showProcess(socket.pid));
        }
    }

    // The local row comes first and is not filtered, so switching back is offered even when no
    // saved host matches. An empty query lists every saved host; otherwise the text must occur in
    // the display name or the host, while user and port are not searched.
    void hosts(const std::string& query)
    {
        TelemetryStore* target = &store;
        add("ssh-local", text("Ten komputer (Lokalnie)", "This Computer (Local)"),
            text("Przełącz telemetrię na ten komputer", "Switch telemetry to local machine"), "Local",
            Theme::cpuUser(), "laptopcomputer", closing([target] { target->switchToLocal(); }));
        for (const RemoteHostConfig& host : store.savedRemoteHosts()) {
            if (!query.empty() && !localized_text::containsCaseInsensitive(host.displayName, query)
                && !localized_text::containsCaseInsensitive(host.host, query)) {
                continue;
            }
            // The closure owns a copy of the host, so it connects with the values the row was
            // built from even if the saved list changes meanwhile.
            add("ssh-" + host.id.text(), host.displayName,
                host.user + "@" + host.host + ":" + std::to_string(host.port), "SSH", Theme::liveGreen(),
                "server.rack", closing([target, host] { target->connectToRemoteHost(host); }));
        }
    }

    // Protected processes are refused inside matching(), before they count towards the limit, so
    // they do not use up any of the 8 places.
    void freeze(const std::string& query)
    {
        const auto& extra = store.extraProtectedPIDs();
        TelemetryStore* target = &store;
        for (const ProcessEntry* entry : matching(query, 8, [&](const ProcessEntry& e) {
                 return !ProcessProtectionPolicy::isProtectedFromFreeze(e.pid, e.name, extra);
             })) {
            // `entry` leads into the index, which may be replaced before the row is run; the
            // closure therefore takes the whole entry by value.
            add("freeze-" + std::to_string(entry->pid), text("Zamroź: ", "Freeze: ") + entry->name,
                "PID " + std::to_string(entry->pid) + std::string(dot) + "CPU " + cpuText(*entry), "SIGSTOP",
                Theme::cpuUser(), "snowflake", closing([target, copy = *entry] { target->suspendProcess(copy); }));
        }
    }

    // Either sign is enough: the sampled status says stopped, or the pid is in the store's frozen
    // set. The set brings in a process whose sampled status does not say stopped.
    void resume(const std::string& query)
    {
        const auto& frozen = store.frozenByOrvantisPIDs();
        TelemetryStore* target = &store;
        for (const ProcessEntry* entry : matching(query, 8, [&](const ProcessEntry& e) {
                 return e.status == ProcessStatus::stopped || frozen.contains(e.pid);
             })) {
            add("resume-" + std::to_string(entry->pid), text("Wznów: ", "Resume: ") + entry->name,
                "PID " + std::to_string(entry->pid), "SIGCONT", Theme::liveGreen(), "play.fill",
                closing([target, copy = *entry] { target->resumeProcess(copy); }));
        }
    }

    // `force` drives the title, the badge and the flag handed to the store together, so a row's
    // label matches what it asks for. The id leaves it out, since one build holds only one kind.
    void kill(const std::string& query, bool force)
    {
        TelemetryStore* target = &store;
        for (const ProcessEntry* entry : matching(query, 8)) {
            add("kill-" + std::to_string(entry->pid),
                (force ? text("Wymuś zakończenie: ", "Force Quit: ") : text("Zakończ: ", "Terminate: ")) + entry->name,
                "PID " + std::to_string(entry->pid) + std::string(dot) + memoryText(*entry),
                force ? "SIGKILL" : "SIGTERM", Theme::criticalCoral(), "xmark.octagon.fill",
                closing([target, copy = *entry, force] { target->terminateProcess(copy, force); }));
        }
    }

    std::string layoutTitle(HudLayoutMode layout) const
    {
        return std::string(localizedTitle(layout, store.lang()));
    }

    void hud(std::optional<HudLayoutMode> layout)
    {
        // Placed before the other HUD rows, whether or not a layout was named. Typing puts the
        // highlight on the first row, so Return then unlocks the overlay.
        if (store.hudClickThrough()) {
            add("hud-unlock", text("Odblokuj HUD (przywróć ikonki)", "Unlock HUD (restore icons)"),
                text("Wyłącz tryb Click-Through na nakładce", "Disable Click-Through mode on overlay"), "Unlock",
                Theme::warningAmber(), "lock.open.fill", unlockHUD());
        }
        // A named layout narrows the list to its own row, after the unlock row if there is one.
        // Without a layout the toggle and one row for each mode follow.
        if (layout) {
            add("hud-set-" + std::string(rawValue(*layout)), text("Pokaż HUD PiP: ", "Show HUD PiP: ") + layoutTitle(*layout),
                text("Przełącz pływający monitor zasobów", "Switch floating resource monitor"), "HUD",
                Theme::gpuAccent(), systemImage(*layout), showHUD(*layout));
            return;
        }
        // The title depends on visibility but the id does not, so the highlight stays on this row
        // when the HUD is shown or hidden from elsewhere.
        add("hud-toggle",
            store.isHudVisible() ? text("Ukryj Pływający HUD PiP", "Hide Floating HUD PiP")
                                 : text("Pokaż Pływający HUD PiP", "Show Floating HUD PiP"),
            text("Nakładka statusowa zawsze na wierzchu", "Always-on-top floating overlay"), "HUD", Theme::gpuAccent(),
            "pip.enter", toggleHUD());
        for (HudLayoutMode mode : allHudLayoutModes) {
            add("hud-mode-" + std::string(rawValue(mode)), layoutTitle(mode),
                text("Ustaw układ HUD PiP", "Set HUD PiP layout"), "HUD", Theme::cpuUser(), systemImage(mode),
                showHUD(mode));
        }
    }

    // The key is used unchanged for the id and the navigation; only the title shows it in upper
    // case.
    void section(const std::string& key)
    {
        TelemetryStore* target = &store;
        add("sec-" + key, text("Otwórz zakładkę: ", "Open Tab: ") + localized_text::upperCased(key),
            text("Przejdź do widoku w głównym oknie", "Jump to view in main window"), "Tab", Theme::cpuUser(),
            "macwindow", closing([target, key, onOpenMain = callbacks.onOpenMain] {
                // The section is chosen before the window is asked to open, and it is set even
                // when there is no open callback.
                target->navigateToSectionKey(key);
                if (onOpenMain) {
                    onOpenMain();
                }
            }));
    }

    // Up to 6 processes, then up to 3 sockets: at most 9 rows, processes first.
    void search(const std::string& query)
    {
        for (const ProcessEntry* entry : matching(query, 6)) {
            add("proc-" + std::to_string(entry->pid), entry->name,
                "PID " + std::to_string(entry->pid) + std::string(dot) + "RAM " + memoryText(*entry) + std::string(dot)
                    + entry->userName,
                cpuText(*entry), Theme::heatColor(displayedCPU(*entry)), "terminal", showProcess(entry->pid));
        }
        // Sockets need their own count because `items` already holds the process rows.
        std::size_t taken = 0;
        for (const ListeningPortEntry& socket : store.listeningPorts()) {
            if (taken == 3) {
                break;
            }
            const std::string port = std::to_string(socket.port);
            // A socket matches by part of its port number or part of its process name: 30 finds
            // port 3000, and a process name finds the ports it listens on.
            if (port.find(query) == std::string::npos
                && !localized_text::containsCaseInsensitive(socket.processName, query)) {
                continue;
            }
            ++taken;
            add("psearch-" + socket.id, ":" + port + std::string(dot) + socket.processName,
                text("Port nasłuchujący (PID ", "Listening port (PID ") + std::to_string(socket.pid) + ")",
                socket.isTCP ? "TCP" : "UDP", Theme::netDown(), "network", showProcess(socket.pid));
        }
    }

    // The rows for an empty field: the main window, the unlock row when the HUD lets clicks
    // through, the HUD toggle, then up to five top processes, so at most eight.
    void defaults()
    {
        add("def-open", text("Otwórz główne okno Orvantis", "Open Main Orvantis Window"),
            text("Pełny widok telemetrii i wykresów", "Full telemetry & charts view"), "App", Theme::cpuUser(),
            "macwindow", closing([onOpenMain = callbacks.onOpenMain] {
                if (onOpenMain) {
                    onOpenMain();
                }
            }));
        if (store.hudClickThrough()) {
            add("def-hud-unlock", text("Odblokuj HUD (przywróć ikonki)", "Unlock HUD (restore icons)"),
                text("Wyłącz tryb Click-Through na pływającym HUD", "Disable Click-Through mode on Floating HUD"),
                "Unlock", Theme::warningAmber(), "lock.open.fill", unlockHUD());
        }
        add("def-hud",
            store.isHudVisible() ? text("Ukryj Pływający HUD PiP", "Hide Floating HUD PiP")
                                 : text("Włącz Pływający HUD PiP", "Toggle Floating HUD PiP"),
            text("Pływający mini-monitor zawsze na wierzchu", "Always-on-top floating mini-monitor"), "HUD",
            Theme::gpuAccent(), "pip.enter", toggleHUD());
        const auto& top = store.topCPUProcesses();
        // Both bounds are needed, as the store may hold fewer than five top processes.
        for (std::size_t i = 0; i < top.size() && i < 5; ++i) {
            const ProcessEntry& entry = top[i];
            add("top-" + std::to_string(entry.pid), entry.name,
                "PID " + std::to_string(entry.pid) + std::string(dot) + memoryText(entry), cpuText(entry),
                Theme::heatColor(displayedCPU(entry)), "flame.fill", showProcess(entry.pid));
        }
    }
};

}

// Parses the text once and runs exactly one of the builder's row methods. The result may be empty,
// for example when a kill query matches no process.
std::vector<QuickZelkonResultItem> buildQuickZelkonResults(std::string_view query, TelemetryStore& store,
    const QuickZelkonProcessIndex& processes, const QuickZelkonCallbacks& callbacks)
{
    Builder builder { store, processes, callbacks, {} };
    // One overload per intent and no catch-all, so an intent added to the parser's variant stops
    // this from compiling until it is given its rows.
    struct Visitor {
        Builder& b;
        void operator()(const Port& v) const { b.ports(v.number); }
        void operator()(const Ssh& v) const { b.hosts(v.query); }
        void operator()(const Freeze& v) const { b.freeze(v.query); }
        void operator()(const Resume& v) const { b.resume(v.query); }
        void operator()(const Kill& v) const { b.kill(v.query, v.force); }
        void operator()(const Hud& v) const { b.hud(v.layout); }
        void operator()(const Section& v) const { b.section(v.key); }
        void operator()(const Search& v) const { b.search(v.query); }
        void operator()(const Empty&) const { b.defaults(); }
    };
    std::visit(Visitor { builder }, QuickZelkonCommandParser::parse(query));
    // A member of a local object is not moved on return by itself; without std::move the whole
    // vector, closures included, would be copied.
    return std::move(builder.items);
}

}
