/*
 * Routes each appointment change to the first AppointmentStore whose holds() accepts the calendar
 * id, and searches all stores when looking an appointment up by id. A save merges the allowed
 * fields of a changes object over the stored appointment's JSON and passes the result through
 * normaliseAppointment before storing it. Series operations link a master to its exceptions by
 * shared uid within the master's store. store, saveOnlyThis and endSeries write the new record
 * before removing old ones. LocalAppointments keeps the local calendar in the plugin data
 * collection "appointments".
 */
#include "plugins/calendar/appointment_book.hpp"

#include "core/calendar/local_date.hpp"

#include <algorithm>
#include <array>

namespace tallyhour::calendar {
namespace {

constexpr std::string_view appointmentsCollection = "appointments";
constexpr std::string_view calendarsCollection = "calendars";

// The fields a change may set; identity and bookkeeping stay the book's.
constexpr std::array<std::string_view, 13> changeableFields = {
    "calendarId", "title",   "location", "notes",    "allDay",       "start", "end",
    "rrule",      "exdates", "tzid",     "timezone", "recurrenceId", "raw"};

// Copies listed keys that are present, values as given; a null overwrites. Nothing is checked
// here; normaliseAppointment checks the merged record afterwards. Changes that are not an object
// change nothing.
void applyChanges(Json& record, const Json& changes)
{
  if (!changes.is_object())
    return;
  for (const std::string_view field : changeableFields)
    if (const auto found = changes.find(field); found != changes.end())
      record[std::string(field)] = *found;
}

} // namespace

// A collection that is not an array gives an empty list. Records normaliseAppointment refuses are
// dropped without error. calendarId and href are forced because this store holds only the local
// calendar.
Result<std::vector<Appointment>> LocalAppointments::list()
{
  const Json records = TRY(api_.getPluginData(appointmentsCollection));
  std::vector<Appointment> appointments;
  if (!records.is_array())
    return appointments;
  const Time now = api_.clock().now();
  for (const Json& record : records)
    if (auto appointment = normaliseAppointment(record, now)) {
      appointment->calendarId = localCalendarId;
      appointment->href.clear();
      appointments.push_back(std::move(*appointment));
    }
  return appointments;
}

// Answers the copy with href cleared, as it was written.
Result<Appointment> LocalAppointments::put(const Appointment& appointment)
{
  Appointment stored = appointment;
  stored.href.clear();
  TRY(api_.putPluginRecord(appointmentsCollection, toJson(stored)));
  return stored;
}

Result<void> LocalAppointments::remove(const Appointment& appointment)
{
  TRY(api_.removePluginRecord(appointmentsCollection, appointment.id));
  return {};
}

[[nodiscard]] Result<std::vector<CalendarRecord>> readCalendars(PluginApi& api)
{
  return calendarList(TRY(api.getPluginData(calendarsCollection)));
}

std::unexpected<Error> AppointmentBook::invalid() const
{
  return fail(std::string(errorInvalidAppointment), services_.i18n.t("appointments.invalid"));
}

// The order of stores_ decides when more than one store holds an id. When none does, the answer is
// the invalid-appointment error.
Result<AppointmentStore*> AppointmentBook::storeFor(std::string_view calendarId)
{
  for (AppointmentStore* store : stores_)
    if (store->holds(calendarId))
      return store;
  return invalid();
}

// Concatenates in store order. An error from any store fails the whole listing.
Result<std::vector<Appointment>> AppointmentBook::all()
{
  std::vector<Appointment> appointments;
  for (AppointmentStore* store : stores_) {
    auto listed = TRY(store->list());
    std::ranges::move(listed, std::back_inserter(appointments));
  }
  return appointments;
}

// An occurrence id is reduced to its master id first, so "m~1700" finds "m". The first match
// across all stores wins.
Result<Appointment> AppointmentBook::find(std::string_view itemId)
{
  const std::string_view id = masterIdOf(itemId);
  for (Appointment& appointment : TRY(all()))
    if (appointment.id == id)
      return std::move(appointment);
  return fail(std::string(errorAppointmentNotFound), services_.i18n.t("appointments.notFound"));
}

// A new appointment, or one staying in its calendar, is a single put. On a calendar change, the
// new copy (href cleared) is stored before the old record is removed from the old store under its
// old calendar id. A failed put therefore leaves the old record in place. When both calendars
// share a store, only the put happens.
Result<Appointment> AppointmentBook::store(const Appointment& appointment, const std::string& oldCalendarId)
{
  AppointmentStore* target = TRY(storeFor(appointment.calendarId));
  if (oldCalendarId.empty() || oldCalendarId == appointment.calendarId)
    return target->put(appointment);
  AppointmentStore* old = TRY(storeFor(oldCalendarId));
  Appointment moved = appointment;
  moved.href.clear();
  Appointment stored = TRY(target->put(moved));
  if (old != target) {
    Appointment gone = appointment;
    gone.calendarId = oldCalendarId;
    TRY(old->remove(gone));
  }
  return stored;
}

Result<Appointment> AppointmentBook::save(std::string_view id, const Json& changes)
{
  const Time now = services_.clock.now();
  Json record = Json::object();
  std::string oldCalendarId;
  const std::string_view masterId = masterIdOf(id);
  // When find gives an error, oldCalendarId stays empty and a new appointment is made.
  if (!masterId.empty())
    if (auto existing = find(masterId)) {
      record = toJson(*existing);
      oldCalendarId = existing->calendarId;
    }
  // An empty oldCalendarId means "new": every normalised stored appointment has a non-empty
  // calendarId.
  if (oldCalendarId.empty()) {
    record["id"] = services_.ids.next(appointmentPrefix);
    record["createdAt"] = now;
    if (changes.is_object() && changes.contains("uid"))
      record["uid"] = changes["uid"];
  }
  applyChanges(record, changes);
  // Set after applyChanges, so updatedAt is always the save time.
  record["updatedAt"] = now;
  const auto appointment = normaliseAppointment(record, now);
  if (!appointment)
    return invalid();
  return store(*appointment, oldCalendarId);
}

// Compares optionals, so with `only` set only the exception replacing exactly that start matches.
Result<void> AppointmentBook::removeExceptions(const Appointment& master, std::optional<Time> only,
                                               std::string_view keep)
{
  AppointmentStore* holder = TRY(storeFor(master.calendarId));
  for (const Appointment& other : TRY(holder->list()))
    if (other.isException() && other.uid == master.uid && other.id != keep &&
        (!only || other.recurrenceId == only))
      TRY(holder->remove(other));
  return {};
}

// An occurrence id removes the whole master, since find resolves it to the master. Exceptions go
// after the master.
Result<void> AppointmentBook::remove(std::string_view itemId)
{
  const Appointment appointment = TRY(find(itemId));
  AppointmentStore* holder = TRY(storeFor(appointment.calendarId));
  TRY(holder->remove(appointment));
  if (appointment.isMaster())
    TRY(removeExceptions(appointment, std::nullopt));
  return {};
}

Result<Appointment> AppointmentBook::saveOnlyThis(std::string_view masterId, Time occurrenceStart,
                                                  const Json& changes)
{
  const Appointment master = TRY(find(masterId));
  if (!master.isMaster())
    return invalid();
  const Time now = services_.clock.now();
  // Changes apply over the master-derived exception. The fields forced next keep the result a
  // single replacement in the master's calendar, with no rule, exdates or raw text of its own.
  Json record = toJson(exceptionFor(master, occurrenceStart, services_.ids.next(appointmentPrefix), now));
  applyChanges(record, changes);
  record["rrule"] = "";
  record["exdates"] = Json::array();
  record["raw"] = "";
  record["recurrenceId"] = occurrenceStart;
  record["calendarId"] = master.calendarId;
  const auto exception = normaliseAppointment(record, now);
  if (!exception)
    return invalid();
  // The new exception is stored first. Older exceptions for the same start are then removed,
  // skipping the new one by its id.
  Appointment stored = TRY(TRY(storeFor(master.calendarId))->put(*exception));
  TRY(removeExceptions(master, occurrenceStart, stored.id));
  return stored;
}

Result<void> AppointmentBook::deleteOnlyThis(std::string_view masterId, Time occurrenceStart)
{
  Appointment master = TRY(find(masterId));
  if (!master.isMaster())
    return invalid();
  // Any exception for that start goes before the master excludes the start and is written back
  // with a fresh updatedAt.
  TRY(removeExceptions(master, occurrenceStart));
  excludeOccurrence(master, occurrenceStart);
  master.updatedAt = services_.clock.now();
  TRY(TRY(storeFor(master.calendarId))->put(master));
  return {};
}

Result<Appointment> AppointmentBook::shiftSeries(std::string_view masterId, const SeriesShift& shift,
                                                 const Json& changes)
{
  const Appointment found = TRY(find(masterId));
  // Refuses a non-master and a new span that is empty or reversed.
  if (!found.isMaster() || shift.newEnd <= shift.newStart)
    return invalid();
  AppointmentStore* holder = TRY(storeFor(found.calendarId));
  std::vector<Appointment> exceptions;
  for (Appointment& other : TRY(holder->list()))
    if (other.isException() && other.uid == found.uid)
      exceptions.push_back(std::move(other));
  Appointment master = found;
  // Qualified so the call reaches the free function and not this member. It adjusts the master and
  // the exceptions it is given.
  calendar::shiftSeries(master, exceptions, shift);
  Json record = toJson(master);
  applyChanges(record, changes);
  // Re-set after the changes so they cannot override the shifted times or the calendar.
  record["start"] = master.start;
  record["end"] = master.end;
  record["calendarId"] = master.calendarId;
  const Time now = services_.clock.now();
  record["updatedAt"] = now;
  const auto shifted = normaliseAppointment(record, now);
  if (!shifted)
    return invalid();
  // The master is stored first, then each exception as shifted, with the same updatedAt and
  // without normalising.
  Appointment stored = TRY(holder->put(*shifted));
  for (Appointment& exception : exceptions) {
    exception.updatedAt = now;
    TRY(holder->put(exception));
  }
  return stored;
}

Result<Appointment> AppointmentBook::endSeries(std::string_view masterId, const Json& changes)
{
  const Appointment master = TRY(find(masterId));
  // Non-object changes become an empty object. The rule and exdates are cleared, and the calendar
  // is pinned to the master's, so save never moves the series.
  Json plain = changes.is_object() ? changes : Json::object();
  plain["rrule"] = "";
  plain["exdates"] = Json::array();
  plain["calendarId"] = master.calendarId;
  Appointment saved = TRY(save(master.id, plain));
  // Uses the master as found before the save. Save keeps uid, so the exceptions still match it.
  TRY(removeExceptions(master, std::nullopt));
  return saved;
}

Result<Appointment> AppointmentBook::duplicate(std::string_view id)
{
  // An occurrence id is refused because find would answer its master.
  if (occurrenceStartOf(id))
    return invalid();
  const Appointment source = TRY(find(id));
  const Time now = services_.clock.now();
  const Appointment copy = duplicateOf(source, services_.ids.next(appointmentPrefix), now);
  return TRY(storeFor(copy.calendarId))->put(copy);
}

} // namespace tallyhour::calendar
