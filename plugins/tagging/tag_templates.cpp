/*
 * Keeps the ready-made tags of six languages as compile-time tables and hands out the groups of
 * one language. Each LanguageTemplates holds four fixed-size arrays and four group names. groupsOf
 * pairs name i with array i as a span, and templateGroups returns the groups of the requested
 * language, or English for any other. Every span points into objects with static storage, so the
 * returned view stays valid for the whole run.
 */
#include "plugins/tagging/tag_templates.hpp"

#include <array>

namespace tallyhour::tagging {
namespace {

// Every language has the same four groups with the same hues: status, workflow, context, priority.
using Status = std::array<TagTemplate, 5>;
using Workflow = std::array<TagTemplate, 4>;
using Context = std::array<TagTemplate, 6>;
using Priority = std::array<TagTemplate, 4>;

// The members must stay in this order: each table below is aggregate-initialised by position, and
// groupsOf pairs groupNames[0..3] with the arrays in the same order.
struct LanguageTemplates {
  Status status;
  Workflow workflow;
  Context context;
  Priority priority;
  std::array<std::string_view, 4> groupNames;
};

// Each item is id, name, hue. The array sizes come from the aliases, so an extra item fails to
// compile, while a missing one becomes an empty id and name with hue 0. Ids must be distinct
// within one language, because CoreAddTemplateTags adds every item whose id was checked, and two
// items sharing an id would be added together.
constexpr LanguageTemplates english{
    {{{"open", "Open", 210},
      {"in-progress", "In progress", 30},
      {"waiting", "Waiting", 60},
      {"done", "Done", 120},
      {"blocked", "Blocked", 0}}},
    {{{"needs-revision", "Needs revision", 300},
      {"question-open", "Question open", 330},
      {"approval-pending", "Approval pending", 240},
      {"rework", "Rework", 90}}},
    {{{"internal", "Internal", 270},
      {"client", "Client", 240},
      {"support", "Support", 180},
      {"meeting", "Meeting", 300},
      {"administration", "Administration", 210},
      {"research", "Research", 150}}},
    {{{"low", "Low", 150}, {"medium", "Medium", 60}, {"high", "High", 30}, {"urgent", "Urgent", 0}}},
    {"Status", "Workflow", "Context", "Priority"}};

// Ids stay plain ASCII while names carry the umlauts. The id only marks the check box; the name is
// what becomes the tag's name.
constexpr LanguageTemplates german{{{{"offen", "Offen", 210},
                                     {"in-arbeit", "In Arbeit", 30},
                                     {"wartet", "Wartet", 60},
                                     {"erledigt", "Erledigt", 120},
                                     {"blockiert", "Blockiert", 0}}},
                                   {{{"revision-noetig", "Revision nötig", 300},
                                     {"rueckfrage-offen", "Rückfrage offen", 330},
                                     {"freigabe-ausstehend", "Freigabe ausstehend", 240},
                                     {"nacharbeit", "Nacharbeit", 90}}},
                                   {{{"intern", "Intern", 270},
                                     {"kunde", "Kunde", 240},
                                     {"support", "Support", 180},
                                     {"meeting", "Meeting", 300},
                                     {"administration", "Administration", 210},
                                     {"recherche", "Recherche", 150}}},
                                   {{{"niedrig", "Niedrig", 150},
                                     {"mittel", "Mittel", 60},
                                     {"hoch", "Hoch", 30},
                                     {"dringend", "Dringend", 0}}},
                                   {"Status", "Workflow", "Kontext", "Priorität"}};

// Names are measured in characters, not bytes: "À réviser" takes eleven bytes but counts as nine
// against maxNameLength. Hues repeat across groups as well: "Ouvert" and "Administration" both
// take 210, the default hue.
constexpr LanguageTemplates french{{{{"ouvert", "Ouvert", 210},
                                     {"en-cours", "En cours", 30},
                                     {"en-attente", "En attente", 60},
                                     {"termine", "Terminé", 120},
                                     {"bloque", "Bloqué", 0}}},
                                   {{{"a-reviser", "À réviser", 300},
                                     {"question-ouverte", "Question ouverte", 330},
                                     {"validation-en-attente", "Validation en attente", 240},
                                     {"reprise", "Reprise", 90}}},
                                   {{{"interne", "Interne", 270},
                                     {"client", "Client", 240},
                                     {"support", "Support", 180},
                                     {"reunion", "Réunion", 300},
                                     {"administration", "Administration", 210},
                                     {"recherche", "Recherche", 150}}},
                                   {{{"basse", "Basse", 150},
                                     {"moyenne", "Moyenne", 60},
                                     {"haute", "Haute", 30},
                                     {"urgente", "Urgente", 0}}},
                                   {"Statut", "Flux de travail", "Contexte", "Priorité"}};

// Accents appear only in the names: "administracion" is the id, and "Administración" is the tag
// that gets created.
constexpr LanguageTemplates spanish{
    {{{"abierto", "Abierto", 210},
      {"en-curso", "En curso", 30},
      {"en-espera", "En espera", 60},
      {"hecho", "Hecho", 120},
      {"bloqueado", "Bloqueado", 0}}},
    {{{"requiere-revision", "Requiere revisión", 300},
      {"pregunta-abierta", "Pregunta abierta", 330},
      {"aprobacion-pendiente", "Aprobación pendiente", 240},
      {"retrabajo", "Retrabajo", 90}}},
    {{{"interno", "Interno", 270},
      {"cliente", "Cliente", 240},
      {"soporte", "Soporte", 180},
      {"reunion", "Reunión", 300},
      {"administracion", "Administración", 210},
      {"investigacion", "Investigación", 150}}},
    {{{"baja", "Baja", 150}, {"media", "Media", 60}, {"alta", "Alta", 30}, {"urgente", "Urgente", 0}}},
    {"Estado", "Flujo de trabajo", "Contexto", "Prioridad"}};

// "Approvazione in sospeso" is the longest name in all six tables at 23 characters, well within
// the 60 allowed.
constexpr LanguageTemplates italian{
    {{{"aperto", "Aperto", 210},
      {"in-corso", "In corso", 30},
      {"in-attesa", "In attesa", 60},
      {"fatto", "Fatto", 120},
      {"bloccato", "Bloccato", 0}}},
    {{{"da-rivedere", "Da rivedere", 300},
      {"domanda-aperta", "Domanda aperta", 330},
      {"approvazione-in-sospeso", "Approvazione in sospeso", 240},
      {"rilavorazione", "Rilavorazione", 90}}},
    {{{"interno", "Interno", 270},
      {"cliente", "Cliente", 240},
      {"assistenza", "Assistenza", 180},
      {"riunione", "Riunione", 300},
      {"amministrazione", "Amministrazione", 210},
      {"ricerca", "Ricerca", 150}}},
    {{{"bassa", "Bassa", 150}, {"media", "Media", 60}, {"alta", "Alta", 30}, {"urgente", "Urgente", 0}}},
    {"Stato", "Flusso di lavoro", "Contesto", "Priorità"}};

// Dutch shares the id and name "open"/"Open" with English. This cannot clash, because a command
// only ever searches the table of the current language.
constexpr LanguageTemplates dutch{{{{"open", "Open", 210},
                                    {"bezig", "Bezig", 30},
                                    {"wacht", "Wacht", 60},
                                    {"klaar", "Klaar", 120},
                                    {"geblokkeerd", "Geblokkeerd", 0}}},
                                  {{{"herziening-nodig", "Herziening nodig", 300},
                                    {"vraag-open", "Vraag open", 330},
                                    {"goedkeuring-gevraagd", "Goedkeuring gevraagd", 240},
                                    {"herwerk", "Herwerk", 90}}},
                                  {{{"intern", "Intern", 270},
                                    {"klant", "Klant", 240},
                                    {"support", "Support", 180},
                                    {"overleg", "Overleg", 300},
                                    {"administratie", "Administratie", 210},
                                    {"onderzoek", "Onderzoek", 150}}},
                                  {{{"laag", "Laag", 150},
                                    {"gemiddeld", "Gemiddeld", 60},
                                    {"hoog", "Hoog", 30},
                                    {"dringend", "Dringend", 0}}},
                                  {"Status", "Werkwijze", "Context", "Prioriteit"}};

// This is constexpr, so all six group arrays are built at compile time. The spans refer to the
// arrays inside the argument, so the argument must outlive the result, as the namespace-scope
// tables do.
constexpr std::array<TemplateGroup, 4> groupsOf(const LanguageTemplates& templates)
{
  return {{{templates.groupNames[0], templates.status},
           {templates.groupNames[1], templates.workflow},
           {templates.groupNames[2], templates.context},
           {templates.groupNames[3], templates.priority}}};
}

} // namespace

std::span<const TemplateGroup> templateGroups(Language language)
{
  // These are static locals, so the returned span never refers to a temporary, and each is built
  // once at compile time.
  static constexpr auto en = groupsOf(english);
  static constexpr auto de = groupsOf(german);
  static constexpr auto fr = groupsOf(french);
  static constexpr auto es = groupsOf(spanish);
  static constexpr auto it = groupsOf(italian);
  static constexpr auto nl = groupsOf(dutch);
  switch (language) {
  case Language::de:
    return de;
  case Language::fr:
    return fr;
  case Language::es:
    return es;
  case Language::it:
    return it;
  case Language::nl:
    return nl;
  // Any language without a case above lands here.
  default:
    return en;
  }
}

} // namespace tallyhour::tagging
