#pragma once

#include "plugins/calendar/appointment_book.hpp"

#include <string>
#include <vector>

namespace tallyhour::testing {

using calendar::Appointment;

// A store in memory for one calendar; it can be told to refuse every write.
class MemoryAppointments final : public calendar::AppointmentStore {
public:
  explicit MemoryAppointments(std::string calendarId) : calendarId_(std::move(calendarId)) {}
  bool holds(std::string_view calendarId) const override { return calendarId == calendarId_; }
  Result<std::vector<Appointment>> list() override { return items; }
  Result<Appointment> put(const Appointment& appointment) override
  {
    if (refuse)
      return fail("serverRefused", "refused");
    std::erase_if(items, [&](const Appointment& item) { return item.id == appointment.id; });
    items.push_back(appointment);
    return appointment;
  }
  Result<void> remove(const Appointment& appointment) override
  {
    if (refuse)
      return fail("serverRefused", "refused");
    std::erase_if(items, [&](const Appointment& item) { return item.id == appointment.id; });
    return {};
  }

  std::vector<Appointment> items;
  bool refuse = false;

private:
  std::string calendarId_;
};

} // namespace tallyhour::testing
