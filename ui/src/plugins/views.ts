import type { ComponentType } from 'preact';
import type { PluginPanel, PluginSettingsSection } from '../bridge/bridge';
import { NotesPanel } from './notes/NotesPanel';

export interface PluginPanelProps {
  panel: PluginPanel;
  /** The parameters the panel was opened with (for example a link's value). */
  params: Record<string, unknown>;
}

/**
 * The panel views of the plugins by the name their manifest gives (`view`). Each plugin's views live
 * in `ui/src/plugins/<id>/` and join this table with one line.
 */
export const panelViews: Readonly<Record<string, ComponentType<PluginPanelProps>>> = {
  NotesPanel,
};

export interface PluginSettingsProps {
  section: PluginSettingsSection;
}

/**
 * The settings sections of the plugins by the name their manifest gives (`view`); each plugin adds
 * its own with one line, as for panels.
 */
export const settingsViews: Readonly<Record<string, ComponentType<PluginSettingsProps>>> = {};
