/** The props the hosts give the views plugins register (./registry). */
import type { CalendarModeBand, CalendarModeItem, PluginPanel, PluginSettingsSection } from '../bridge/bridge';

export interface PluginPanelProps {
  panel: PluginPanel;
  /** The parameters the panel was opened with (for example a link's value). */
  params: Record<string, unknown>;
}

export interface PluginSettingsProps {
  section: PluginSettingsSection;
}

export interface CalendarEditorProps {
  /** The key of the calendar mode the editor belongs to. */
  mode: string;
  /** The item to edit, or null for a new one over `span`. */
  item: CalendarModeItem | CalendarModeBand | null;
  /** The drawn time span of a new item (milliseconds), or null when an item is edited. */
  span: { start: number; end: number } | null;
  onClose: () => void;
}
