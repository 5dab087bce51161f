#pragma once

#include "core/base/error.hpp"
#include "core/base/ids.hpp"
#include "core/i18n/i18n.hpp"
#include "core/plugins/plugin_api.hpp"
#include "plugins/calendar/appointment.hpp"
#include "plugins/calendar/series.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tallyhour::calendar {

inline constexpr std::string_view errorInvalidAppointment = "invalidAppointment";
inline constexpr std::string_view errorAppointmentNotFound = "appointmentNotFound";

// Where the appointments of some calendars are kept.
class AppointmentStore {
public:
  virtual ~AppointmentStore() = default;
  virtual bool holds(std::string_view calendarId) const = 0;
  [[nodiscard]] virtual Result<std::vector<Appointment>> list() = 0;
  // Stores one appointment; answers it as stored.
  [[nodiscard]] virtual Result<Appointment> put(const Appointment& appointment) = 0;
  [[nodiscard]] virtual Result<void> remove(const Appointment& appointment) = 0;
};

// The local calendar's appointments: the plugin data collection `appointments`, part of the
// workspace and its backups.
class LocalAppointments final : public AppointmentStore {
public:
  explicit LocalAppointments(PluginApi& api) : api_(api) {}
  bool holds(std::string_view calendarId) const override { return calendarId == localCalendarId; }
  [[nodiscard]] Result<std::vector<Appointment>> list() override;
  [[nodiscard]] Result<Appointment> put(const Appointment& appointment) override;
  [[nodiscard]] Result<void> remove(const Appointment& appointment) override;

private:
  PluginApi& api_;
};

// The calendars (collection `calendars`, the local one first).
[[nodiscard]] Result<std::vector<CalendarRecord>> readCalendars(PluginApi& api);

// Every change of an appointment: saving, deleting and the series operations, over the stores that
// hold the calendars.
class AppointmentBook {
public:
  struct Services {
    const Clock& clock;
    IdGenerator& ids;
    const I18n& i18n;
  };
  AppointmentBook(std::vector<AppointmentStore*> stores, Services services)
      : stores_(std::move(stores)), services_(services)
  {
  }

  [[nodiscard]] Result<std::vector<Appointment>> all();
  // The appointment behind an item id (an occurrence id names its master).
  [[nodiscard]] Result<Appointment> find(std::string_view itemId);

  // Merges `changes` over the stored appointment of `id` (a new one when `id` is empty or unknown),
  // normalises and stores it. A change of calendar stores the new one before the old one goes, so
  // a refused save loses nothing.
  [[nodiscard]] Result<Appointment> save(std::string_view id, const Json& changes);
  // Removes an appointment; a series master takes its exceptions with it.
  [[nodiscard]] Result<void> remove(std::string_view itemId);

  // One occurrence changed on its own: an exception with `changes` on top of the master's fields.
  [[nodiscard]] Result<Appointment> saveOnlyThis(std::string_view masterId, Time occurrenceStart,
                                                 const Json& changes);
  // One occurrence left out: its exception (if any) goes, the master excludes its start.
  [[nodiscard]] Result<void> deleteOnlyThis(std::string_view masterId, Time occurrenceStart);
  // The whole series moved as one occurrence moved; `changes` (a new rule, texts) go on the master.
  [[nodiscard]] Result<Appointment> shiftSeries(std::string_view masterId, const SeriesShift& shift,
                                                const Json& changes);
  // A series set to no repetition: its exceptions go, the master keeps only `changes`.
  [[nodiscard]] Result<Appointment> endSeries(std::string_view masterId, const Json& changes);
  [[nodiscard]] Result<Appointment> duplicate(std::string_view id);

private:
  [[nodiscard]] Result<AppointmentStore*> storeFor(std::string_view calendarId);
  // The series' exceptions (only the one replacing `only`, when given), except the one named `keep`.
  [[nodiscard]] Result<void> removeExceptions(const Appointment& master, std::optional<Time> only,
                                              std::string_view keep = {});
  [[nodiscard]] Result<Appointment> store(const Appointment& appointment, const std::string& oldCalendarId);
  std::unexpected<Error> invalid() const;

  std::vector<AppointmentStore*> stores_;
  Services services_;
};

// The book over the stores this build has: the local calendar's.
struct PluginBook {
  explicit PluginBook(PluginApi& api)
      : local(api), ids(api.clock()), book({&local}, {api.clock(), ids, api.i18n()})
  {
  }
  PluginBook(const PluginBook&) = delete;
  PluginBook& operator=(const PluginBook&) = delete;

  LocalAppointments local;
  IdGenerator ids;
  AppointmentBook book;
};

} // namespace tallyhour::calendar
